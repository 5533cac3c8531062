#include "win-common/http/LoginHttp.h"

#include <utility>

#include "win-common/http/SendHttpRequest.h"

namespace QLCOMMON {

LoginHttp::LoginHttp(SslCertChecker checker, HttpsTimeoutReader timeout)
    : m_checker(checker), m_timeout(std::move(timeout))
{
}

int32_t LoginHttp::CheckSslCert(const ProxyInfo& proxy, const UrlInfo& url, std::wstring* message)
{
    return m_checker.Check(proxy, url, message);
}

bool LoginHttp::SendHttpRequest(const std::wstring& verb, const UrlInfo& url, const ProxyInfo& proxy,
                                const std::wstring& path, const std::string& body, const std::wstring& headers,
                                std::string* response, uint32_t* status)
{
    return QLCOMMON::SendHttpRequest(verb, url, proxy, path, body, headers, response, nullptr, status, m_timeout);
}

} // namespace QLCOMMON
