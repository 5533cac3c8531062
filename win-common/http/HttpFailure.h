#pragma once
// How a failed HTTP exchange reaches logs and users: one error line and one
// coded exception, chosen from the Windows HTTP error number by the mapping
// of the step that failed, or from the result of the certificate pre-check.
// Every operation here throws; none returns.

#include <cstdint>
#include <string>

#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

class HttpFailure {
public:
    enum class Mapping {
        Send,     // sending a request failed
        Receive,  // reading the login's answer failed
        Download, // a download failed after its request was made
    };

    // status: the answer's HTTP status, -1 when there is none. path: the
    // request target, named in the send mapping's "cannot connect" line.
    [[noreturn]] static void Throw(Mapping mapping, uint32_t error, int64_t status, const UrlInfo& server,
                                   const ProxyInfo& proxy, const std::wstring& path);

    // A non-zero result of the certificate pre-check before a download, with
    // the checker's message; url and self are named in the lines.
    [[noreturn]] static void ThrowPreCheck(int32_t result, const std::wstring& message, const UrlInfo& server,
                                           const ProxyInfo& proxy, const std::string& url, const void* self);
};

} // namespace QLCOMMON
