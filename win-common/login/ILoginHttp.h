#pragma once
// The two network steps of a login: the certificate pre-check of an https
// login server and the request itself. The common library's core has no TLS
// or HTTP client of its own, so the program that logs in hands these in.

#include <cstdint>
#include <string>

#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

class ILoginHttp {
public:
    virtual ~ILoginHttp() = default;

    // The certificate pre-check of the https server at url, directly or through
    // proxy: 0 passed, else the checker's result with its report appended to
    // *message. Never throws for a network or TLS failure.
    virtual int32_t CheckSslCert(const ProxyInfo& proxy, const UrlInfo& url, std::wstring* message) = 0;

    // One request and its answer: the body is appended to *response, the status
    // stored in *status. True when an answer came, whatever its status; transport
    // failures are thrown as coded exceptions.
    virtual bool SendHttpRequest(const std::wstring& verb, const UrlInfo& url, const ProxyInfo& proxy,
                                 const std::wstring& path, const std::string& body, const std::wstring& headers,
                                 std::string* response, uint32_t* status) = 0;
};

} // namespace QLCOMMON
