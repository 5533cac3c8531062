#include "win-common/net/LoopbackHost.h"

#include "platform/IpLiteral.h"

namespace QLCOMMON {

bool IsLoopbackHost(std::string host)
{
    if (host == "localhost") {
        return true;
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return QLPLATFORM::IpLiteral::Parse(host).IsLoopback();
}

} // namespace QLCOMMON
