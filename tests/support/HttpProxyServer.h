#pragma once
// A real HTTP proxy (tinyproxy or squid, from Debian) started on 127.0.0.1 and
// a free port, with its configuration in a temp folder, optionally asking for
// Basic credentials of one or more accounts. It is stopped (SIGTERM, then
// SIGKILL) when the object goes.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace QLTEST {

class HttpProxyServer {
public:
    enum class Kind { Tinyproxy, Squid };
    struct Credentials {
        std::string user;
        std::string password;
    };

    explicit HttpProxyServer(Kind kind, std::optional<Credentials> credentials = std::nullopt);
    // Asks for the Basic credentials of any of the accounts (none: an open proxy).
    // User names are compared as given, case included. Squid takes any byte but
    // ":" in a user name; tinyproxy's configuration takes no blank or quote.
    HttpProxyServer(Kind kind, std::vector<Credentials> accounts);
    ~HttpProxyServer();
    HttpProxyServer(const HttpProxyServer&) = delete;
    HttpProxyServer& operator=(const HttpProxyServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "127.0.0.1:<port>", as a proxy setting or a script names it.
    std::string Address() const;

private:
    bool Launch(uint16_t port);
    std::string WriteTinyproxyConfig(uint16_t port) const;
    std::string WriteSquidConfig(uint16_t port) const;
    void Stop();

    Kind m_kind;
    std::vector<Credentials> m_accounts;
    TempDir m_dir;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

} // namespace QLTEST
