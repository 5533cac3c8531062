#pragma once
// One HTTP exchange as the client code drives it: pick the server and the
// time-out, name the request, choose the proxy, send, wait for the answer's
// head, then read the body block by block. It stands in for the session,
// connection and request handles of the Windows client, and reports every
// failure as the Windows HTTP error number (12xxx) that the failure mappings
// compare with; 0 means success.

#include <cstddef>
#include <cstdint>
#include <string>

#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

class IHttpTransport {
public:
    virtual ~IHttpTransport() = default;

    // The server (scheme from its https flag) and the bound, in milliseconds,
    // of each step: name resolution with connect, and every wait for data.
    virtual bool Connect(const UrlInfo& server, int64_t timeoutMs) = 0;
    // Verb and request target (path with query) of the request line. The target
    // is escaped on the way as the Windows client does (EscapeRequestTarget).
    virtual bool OpenRequest(const std::string& verb, const std::string& path) = 0;
    // Sends through this proxy (host and port; never the environment's), with
    // Basic credentials when its user is not empty. An empty host: direct.
    virtual bool SetProxy(const ProxyInfo& proxy) = 0;

    // Sends the request with extra header lines (UTF-8, CRLF between lines)
    // and the body bytes as given.
    virtual uint32_t Send(const std::string& headers, const std::string& body) = 0;
    // Waits for the head of the final answer (redirects followed).
    virtual uint32_t ReceiveResponse() = 0;

    // After ReceiveResponse: the status, the head as CRLF lines ending in an
    // empty line, and the declared body length (-1 when none was declared).
    virtual uint32_t GetStatusCode() const = 0;
    virtual const std::string& GetRawHeaders() const = 0;
    virtual int64_t GetContentLength() const = 0;

    // Waits for body bytes; 0 available means the body is complete.
    virtual uint32_t QueryDataAvailable(size_t& available) = 0;
    // Copies up to size bytes that QueryDataAvailable announced.
    virtual uint32_t ReadData(unsigned char* buffer, size_t size, size_t& read) = 0;
};

} // namespace QLCOMMON
