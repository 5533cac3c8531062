// Feeds arbitrary bytes as the status text of the gateway's status reports of
// a remote session, which the session's log lines are made of.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "win-common/relay/RTTStatusText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using QLCOMMON::RTTStatusText;
    const std::string status(reinterpret_cast<const char*>(data), size);
    const RTTStatusText::Client client = RTTStatusText::ClientOf(status);
    if (client != RTTStatusText::Client::Unknown && status.find("clientType=ql-") == std::string::npos) {
        std::abort();
    }
    if (RTTStatusText::RttOf(status) != 0 && status.find("rttMsec=") == std::string::npos) {
        std::abort();
    }
    return 0;
}
