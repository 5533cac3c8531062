#pragma once
// The HTTP CONNECT exchange that opens a tunnel through the proxy to the server,
// on a socket already connected to the proxy.

#include <chrono>
#include <optional>
#include <string>

#include "platform/StreamSocket.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

class ProxyTunnel {
public:
    // The CONNECT request for the server, with Basic credentials when the proxy
    // record names a user. It holds the proxy password: never log it.
    static std::string Request(const ProxyInfo& proxy, const UrlInfo& server);

    // Sends the request and reads the proxy's reply head, waiting at most timeout
    // for it. Returns 0 when the proxy answered 200 (the tunnel is open), else the
    // pre-check's result: 10 for 407, 9 for 408, 6 for anything else. For another
    // status the status is appended to *report (when given).
    static int Open(const QLPLATFORM::StreamSocket& socket, const ProxyInfo& proxy, const UrlInfo& server,
                    std::chrono::milliseconds timeout, std::wstring* report);

    // The status of a reply head that is longer than 15 bytes and begins with
    // "HTTP/d.d "; else none, with the line that names the failed test logged.
    static std::optional<int> Status(const std::string& head);
};

} // namespace QLCOMMON
