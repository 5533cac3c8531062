#include "support/ScopedHttpTrust.h"

#include <memory>

#include "http/CurlHttpTransport.h"
#include "http/HttpTransportFactory.h"

namespace QLTEST {

ScopedHttpTrust::ScopedHttpTrust(const std::string& caPem) {
    QLCOMMON::HttpTransportFactory::Set([caPem] { return std::make_unique<QLCOMMON::CurlHttpTransport>(caPem); });
}

ScopedHttpTrust::~ScopedHttpTrust() {
    QLCOMMON::HttpTransportFactory::Set(nullptr);
}

} // namespace QLTEST
