#pragma once
// One address a stream socket can be connected to, as the resolver gives it:
// the socket's domain, type and protocol and the socket address itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QLPLATFORM {

class NetAddress {
public:
    enum class Family { IPv4, IPv6, Other };

    // domain, socketType, protocol: the socket's, as socket() takes them.
    NetAddress(int domain, int socketType, int protocol, const void* address, std::size_t size);

    // 127.0.0.1 at the port, for a TCP stream.
    static NetAddress LoopbackIPv4(uint16_t port);

    Family GetFamily() const;
    // The IP address as inet_ntop writes it ("127.0.0.1", "::1"); none for
    // another family.
    std::optional<std::string> Text() const;

    int Domain() const { return m_domain; }
    int SocketType() const { return m_socketType; }
    int Protocol() const { return m_protocol; }
    // The socket address (a sockaddr of Size() bytes).
    const void* Data() const { return m_address.data(); }
    std::size_t Size() const { return m_address.size(); }

private:
    int m_domain;
    int m_socketType;
    int m_protocol;
    std::vector<unsigned char> m_address;
};

} // namespace QLPLATFORM
