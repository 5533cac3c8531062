#pragma once
#include <optional>
#include <string>
#include <vector>

namespace QLPLATFORM {

// The folder that holds the sockets between the service and the tray program:
// /run/tvclient for root, else tvclient in the user's $XDG_RUNTIME_DIR. A program may
// pin another folder once, at start-up, before any pipe is made.
class RuntimeFolder {
public:
    // Where root's servers put their sockets, and where clients look first.
    static constexpr const char* kSystemFolder = "/run/tvclient";

    static void Pin(const std::string& folder);

    // The folder our server sockets go in, created (0755) when missing. None when it
    // cannot be made or when it is not safe: it must be a real folder (not a link),
    // owned by us and writable by nobody else, or another user could swap our sockets.
    static std::optional<std::string> ForServer();

    // The folders a client looks in for a server, in this order: the system's
    // service first, then one run by the user himself.
    static std::vector<std::string> ForClient();
};

} // namespace QLPLATFORM
