#include "platform/NetAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace QLPLATFORM {

NetAddress::NetAddress(int domain, int socketType, int protocol, const void* address, std::size_t size)
    : m_domain(domain), m_socketType(socketType), m_protocol(protocol),
      m_address(static_cast<const unsigned char*>(address), static_cast<const unsigned char*>(address) + size)
{
}

NetAddress NetAddress::LoopbackIPv4(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return NetAddress(AF_INET, SOCK_STREAM, 0, &address, sizeof(address));
}

NetAddress::Family NetAddress::GetFamily() const
{
    if (m_domain == AF_INET && m_address.size() >= sizeof(sockaddr_in)) {
        return Family::IPv4;
    }
    if (m_domain == AF_INET6 && m_address.size() >= sizeof(sockaddr_in6)) {
        return Family::IPv6;
    }
    return Family::Other;
}

std::optional<std::string> NetAddress::Text() const
{
    // Copied out: the bytes carry no alignment of their own.
    char text[INET6_ADDRSTRLEN] = {};
    const char* written = nullptr;
    switch (GetFamily()) {
    case Family::IPv4: {
        sockaddr_in address{};
        std::memcpy(&address, m_address.data(), sizeof(address));
        written = inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
        break;
    }
    case Family::IPv6: {
        sockaddr_in6 address{};
        std::memcpy(&address, m_address.data(), sizeof(address));
        written = inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof(text));
        break;
    }
    case Family::Other:
        break;
    }
    if (written == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

} // namespace QLPLATFORM
