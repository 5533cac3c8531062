#include "tests/support/ScopedHttpTrust.h"

#include <memory>

#include "win-common/http/CurlHttpTransport.h"
#include "win-common/http/HttpTransportFactory.h"

namespace QLTEST {

ScopedHttpTrust::ScopedHttpTrust(const std::string& caPem)
{
    QLCOMMON::HttpTransportFactory::Set([caPem] { return std::make_unique<QLCOMMON::CurlHttpTransport>(caPem); });
}

ScopedHttpTrust::~ScopedHttpTrust()
{
    QLCOMMON::HttpTransportFactory::Set(nullptr);
}

} // namespace QLTEST
