#include "win-common/http/HttpClientWrapper.h"

#include <chrono>
#include <utility>

#include "win-common/error/WinErrors.h"
#include "win-common/http/HttpDownloadRequest.h"
#include "win-common/http/HttpFailure.h"
#include "win-common/log/Log.h"
#include "win-common/tls/SslCertChecker.h"

namespace QLCOMMON {

class HttpClientWrapper::Impl {
public:
    Impl(const char* const* trustedList, HttpsTimeoutReader timeout)
        : m_trustedList(trustedList), m_timeout(std::move(timeout))
    {
    }
    virtual ~Impl() = default;

    int32_t Download(const std::string& url, const ProxyInfo& proxy, const HttpDownloadCallback& callback);

private:
    void PreCheck(const std::string& url, const UrlInfo& server, const ProxyInfo& proxy) const;

    const char* const* m_trustedList;
    const HttpsTimeoutReader m_timeout;
};

HttpClientWrapper::HttpClientWrapper(const char* const* trustedList, HttpsTimeoutReader timeout)
    : m_impl(std::make_shared<Impl>(trustedList, std::move(timeout)))
{
}

HttpClientWrapper::~HttpClientWrapper() = default;

int32_t HttpClientWrapper::Download(const std::string& url, const ProxyInfo& proxy, HttpDownloadCallback callback)
{
    return m_impl->Download(url, proxy, callback);
}

int32_t HttpClientWrapper::Impl::Download(const std::string& url, const ProxyInfo& proxy,
                                          const HttpDownloadCallback& callback)
{
    const UrlInfo server(url, -1);
    if (server.IsHttps()) {
        PreCheck(url, server, proxy);
    }
    HttpDownloadRequest request;
    request.Open(url, proxy, HTTP_USER_AGENT_HEADER, m_timeout);

    const int64_t length = request.GetContentLength();
    int64_t downloaded = 0;
    Log(LOG_INFO,
        LogRecord("Start HTTP receiving.").Add("uri", url).Add("content_length", static_cast<long long>(length)));
    // Without a declared length the body runs to the end of the data; with
    // one, a body that ends early is a broken connection, never an endless
    // wait for bytes that cannot come.
    while (length < 0 || downloaded < length) {
        std::vector<unsigned char> chunk;
        request.ReadChunk(chunk);
        if (chunk.empty()) {
            if (length < 0) {
                break;
            }
            request.ThrowError(ERROR_WINHTTP_CONNECTION_ERROR, -1);
        }
        const uint32_t result = callback(chunk, length);
        downloaded += static_cast<int64_t>(chunk.size());
        if (result != 0) {
            return static_cast<int32_t>(result);
        }
    }
    Log(LOG_INFO, LogRecord("End HTTP receiving.")
                      .Add("content_length", static_cast<long long>(length))
                      .Add("downloaded", static_cast<long long>(downloaded)));
    return S_OK;
}

void HttpClientWrapper::Impl::PreCheck(const std::string& url, const UrlInfo& server, const ProxyInfo& proxy) const
{
    const SslCertChecker checker(m_trustedList, std::chrono::milliseconds(GetHttpsTimeoutMs(m_timeout)));
    std::wstring message;
    const int result = checker.Check(proxy, server, &message);
    if (result != SslCertChecker::kPassed) {
        HttpFailure::ThrowPreCheck(result, message, server, proxy, url, this);
    }
}

} // namespace QLCOMMON
