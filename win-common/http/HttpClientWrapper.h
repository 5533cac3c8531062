#pragma once
// The service's download client. Before an https download it pre-checks the
// server's certificate, so that a certificate problem reaches the user with
// its reason. It keeps no state between calls, so one object serves several
// threads at once.

#include <memory>

#include "win-common/http/IHttpClient.h"
#include "win-common/http/SendHttpRequest.h"

namespace QLCOMMON {

class HttpClientWrapper : public IHttpClient {
public:
    // trustedList: the certificates that the pre-check of an https download
    // trusts (PEM texts ended by an empty text); null: its built-in list.
    // timeout: the HttpsTimeout, read for the pre-check and again for the
    // download itself (10 seconds without one).
    explicit HttpClientWrapper(const char* const* trustedList = nullptr, HttpsTimeoutReader timeout = {});
    ~HttpClientWrapper() override;

    int32_t Download(const std::string& url, const ProxyInfo& proxy, HttpDownloadCallback callback) override;

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace QLCOMMON
