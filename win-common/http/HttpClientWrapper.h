#pragma once
// The service's download client. It keeps no state between calls, so one
// object serves several threads at once.

#include <memory>

#include "http/IHttpClient.h"

namespace QLCOMMON {

class HttpClientWrapper : public IHttpClient {
public:
    HttpClientWrapper();
    ~HttpClientWrapper() override;

    int32_t Download(const std::string& url, const ProxyInfo& proxy, HttpDownloadCallback callback) override;

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace QLCOMMON
