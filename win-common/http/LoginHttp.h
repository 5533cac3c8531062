#pragma once
// The network steps of the service's login: the certificate pre-check with
// the checker's trusted list and the request over the HTTP client.

#include "win-common/http/SendHttpRequest.h"
#include "win-common/login/ILoginHttp.h"
#include "win-common/tls/SslCertChecker.h"

namespace QLCOMMON {

class LoginHttp : public ILoginHttp {
public:
    // timeout: the HttpsTimeout of each request, read as it is sent (10 seconds without one).
    explicit LoginHttp(SslCertChecker checker = SslCertChecker(), HttpsTimeoutReader timeout = {});

    int32_t CheckSslCert(const ProxyInfo& proxy, const UrlInfo& url, std::wstring* message) override;
    bool SendHttpRequest(const std::wstring& verb, const UrlInfo& url, const ProxyInfo& proxy, const std::wstring& path,
                         const std::string& body, const std::wstring& headers, std::string* response,
                         uint32_t* status) override;

private:
    const SslCertChecker m_checker;
    const HttpsTimeoutReader m_timeout;
};

} // namespace QLCOMMON
