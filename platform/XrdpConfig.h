#pragma once
// What the Linux Remote Desktop server (xrdp) is configured to do, read from its
// xrdp.ini. Only reading: the agent never changes the real server's settings.

#include <cstdint>
#include <optional>
#include <string>

namespace QLPLATFORM {

class XrdpConfig {
public:
    // etcFolder holds xrdp/xrdp.ini; tests point it at a fixture tree.
    explicit XrdpConfig(std::string etcFolder = "/etc");

    // Whether xrdp's configuration is there at all (xrdp is installed).
    bool Installed() const;

    // The TCP port xrdp listens on: the first TCP entry of "port" in [Globals]
    // (xrdp's 3389 when the key is missing). Nothing when xrdp is not installed,
    // its file cannot be read or it listens only on Unix or vsock sockets.
    std::optional<uint16_t> ListenPort() const;

    // The same, from the text of an xrdp.ini.
    static std::optional<uint16_t> ListenPortIn(const std::string& ini);

private:
    std::string m_path;
};

} // namespace QLPLATFORM
