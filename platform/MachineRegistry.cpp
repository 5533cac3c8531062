#include "platform/MachineRegistry.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/AsciiText.h"

namespace QLPLATFORM {

namespace {

std::mutex g_currentLock;
std::shared_ptr<MachineRegistry> g_current;

} // namespace

std::string MachineRegistry::StateFolder()
{
    // systemd names the unit's state folders in STATE_DIRECTORY, separated by ":".
    const char* named = std::getenv("STATE_DIRECTORY");
    const std::string first = named != nullptr ? std::string(named).substr(0, std::string(named).find(':')) : "";
    return first.starts_with('/') ? first : kDefaultFolder;
}

MachineRegistry::MachineRegistry(std::string storeFolder, std::string etcFolder)
    : m_store(std::move(storeFolder)), m_xrdp(std::move(etcFolder))
{
}

bool MachineRegistry::IsXrdpKey(const std::string& key) const
{
    const std::string rdpKey = kRdpTcpKey;
    const bool onPath = AsciiText::EqualNoCase(key, rdpKey) || AsciiText::StartsWithNoCase(rdpKey, key + "\\");
    return onPath && m_xrdp.Installed();
}

int MachineRegistry::KeyExists(const std::string& key) const
{
    const int error = m_store.KeyExists(key);
    return (error == ENOENT && IsXrdpKey(key)) ? 0 : error;
}

int MachineRegistry::GetValue(const std::string& key, const std::string& name, Value& value) const
{
    const int error = m_store.GetValue(key, name, value);
    // A port set in the store is the one to use; else xrdp's own, also when
    // the store cannot be read.
    if (error != 0 && AsciiText::EqualNoCase(key, kRdpTcpKey) && AsciiText::EqualNoCase(name, "PortNumber") &&
        m_xrdp.Installed()) {
        const auto port = m_xrdp.ListenPort();
        if (!port) {
            return ENOENT;
        }
        value = RegistryFile::Dword(*port);
        return 0;
    }
    return error;
}

int MachineRegistry::SetValue(const std::string& key, const std::string& name, const Value& value)
{
    int error = m_store.SetValue(key, name, value);
    if (error == ENOENT && IsXrdpKey(key) && m_store.CreateKey(key) == 0) {
        error = m_store.SetValue(key, name, value);
    }
    return error;
}

int MachineRegistry::CreateKey(const std::string& key)
{
    return m_store.CreateKey(key);
}

int MachineRegistry::DeleteKey(const std::string& key)
{
    return m_store.DeleteKey(key);
}

std::shared_ptr<MachineRegistry> MachineRegistry::Current()
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    if (!g_current) {
        g_current = std::make_shared<MachineRegistry>(StateFolder());
    }
    return g_current;
}

void MachineRegistry::SetCurrent(std::shared_ptr<MachineRegistry> registry)
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    g_current = std::move(registry);
}

} // namespace QLPLATFORM
