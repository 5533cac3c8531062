#include "win-common/http/HttpTransportFactory.h"

#include <mutex>

#include "win-common/http/CurlHttpTransport.h"

namespace QLCOMMON {

namespace {

std::mutex g_makerLock;
HttpTransportFactory::Maker g_maker;

} // namespace

void HttpTransportFactory::Set(Maker maker)
{
    std::lock_guard guard(g_makerLock);
    g_maker = std::move(maker);
}

std::unique_ptr<IHttpTransport> HttpTransportFactory::Create()
{
    Maker maker;
    {
        std::lock_guard guard(g_makerLock);
        maker = g_maker;
    }
    if (maker) {
        return maker();
    }
    return std::make_unique<CurlHttpTransport>();
}

} // namespace QLCOMMON
