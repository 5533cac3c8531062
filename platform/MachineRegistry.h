#pragma once
// The machine's registry (what Windows keeps under HKEY_LOCAL_MACHINE): a
// RegistryStore, with the Remote Desktop values that have a real counterpart
// read from the Linux Remote Desktop server when the store does not hold them.
// The RDP-Tcp key exists whenever xrdp is installed, and its "PortNumber" is
// the port xrdp listens on unless the store names another (xrdp behind a port
// of its own, such as a container's). Writes always go to the store: the agent
// never changes xrdp's own settings.

#include <memory>
#include <string>

#include "platform/RegistryStore.h"
#include "platform/XrdpConfig.h"

namespace QLPLATFORM {

class MachineRegistry {
public:
    using Value = RegistryStore::Value;

    static constexpr const char* kDefaultFolder = "/var/lib/tv_agent";
    static constexpr const char* kRdpTcpKey =
        "SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp";

    // storeFolder holds the store's file; etcFolder is where xrdp/xrdp.ini is looked for.
    explicit MachineRegistry(std::string storeFolder = kDefaultFolder, std::string etcFolder = "/etc");

    // As the RegistryStore operations of the same names.
    int KeyExists(const std::string& key) const;
    int GetValue(const std::string& key, const std::string& name, Value& value) const;
    int SetValue(const std::string& key, const std::string& name, const Value& value);
    int CreateKey(const std::string& key);
    int DeleteKey(const std::string& key);

    // The store's folder of the programs' instance: the service's state folder
    // as systemd names it (the first of STATE_DIRECTORY), else kDefaultFolder.
    static std::string StateFolder();

    // Made on first use in StateFolder(), with xrdp's files in /etc.
    static std::shared_ptr<MachineRegistry> Current();
    // Replaces the instance the programs use; only during start-up (and in tests).
    static void SetCurrent(std::shared_ptr<MachineRegistry> registry);

private:
    // Whether xrdp stands behind this key: the RDP-Tcp key or one above it.
    bool IsXrdpKey(const std::string& key) const;

    RegistryStore m_store;
    XrdpConfig m_xrdp;
};

} // namespace QLPLATFORM
