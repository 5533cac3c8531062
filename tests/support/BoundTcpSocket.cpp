#include "tests/support/BoundTcpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace QLTEST {

BoundTcpSocket::BoundTcpSocket(const std::string& address, bool listening)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, address.c_str(), &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        length = sizeof(sockaddr_in6);
    } else {
        throw std::system_error(EINVAL, std::generic_category(), "not a numeric address: " + address);
    }
    m_socket.Reset(socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    auto* raw = reinterpret_cast<sockaddr*>(&storage);
    if (!m_socket.IsValid() || bind(m_socket.Get(), raw, length) != 0 ||
        (listening && listen(m_socket.Get(), 4) != 0) || getsockname(m_socket.Get(), raw, &length) != 0) {
        throw std::system_error(errno, std::generic_category(), "TCP socket on " + address);
    }
    m_port = ntohs(storage.ss_family == AF_INET ? ipv4->sin_port : ipv6->sin6_port);
}

} // namespace QLTEST
