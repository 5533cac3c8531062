#pragma once
// The state of one download: its exchange, the server address and the proxy.
// Its failures are thrown through the download mapping of HttpFailure.

#include <cstdint>
#include <string>
#include <vector>

#include "win-common/http/SendHttpRequest.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

class HttpDownloadRequest {
public:
    // Sends the GET and waits for a 200 answer, each step bounded by the
    // reader's HttpsTimeout. Returns 0 or throws.
    int32_t Open(const std::string& url, const ProxyInfo& proxy, const std::wstring& headers,
                 const HttpsTimeoutReader& timeout);
    // The declared body length; -1 when the answer declared none.
    int64_t GetContentLength() const;
    // Fills the vector with the next block; leaves it empty at the body's end.
    // Returns 0 or throws.
    int32_t ReadChunk(std::vector<unsigned char>& chunk);
    [[noreturn]] void ThrowError(uint32_t error, int64_t status) const;

private:
    void RequireOpen() const;

    HttpRequestHolder m_request;
    UrlInfo m_server;
    ProxyInfo m_proxy;
};

} // namespace QLCOMMON
