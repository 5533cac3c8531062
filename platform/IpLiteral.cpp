#include "platform/IpLiteral.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace QLPLATFORM {

IpLiteral IpLiteral::Parse(const std::string& text)
{
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return IpLiteral(Kind::IPv4, (ntohl(v4.s_addr) >> 24) == 127);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        return IpLiteral(Kind::IPv6, std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0);
    }
    return IpLiteral(Kind::None, false);
}

} // namespace QLPLATFORM
