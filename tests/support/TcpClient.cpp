#include "tests/support/TcpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace QLTEST {

namespace {

// True when the socket became ready for the events within the wait.
bool Ready(int fd, short events, std::chrono::milliseconds wait)
{
    pollfd entry{fd, events, 0};
    int ready = 0;
    while ((ready = poll(&entry, 1, static_cast<int>(wait.count()))) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

} // namespace

TcpClient::TcpClient(uint16_t port) : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (!m_socket.IsValid() || connect(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(errno, std::generic_category(), "connect to 127.0.0.1:" + std::to_string(port));
    }
}

bool TcpClient::Send(const std::string& bytes, std::chrono::milliseconds wait)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        if (!Ready(m_socket.Get(), POLLOUT, wait)) {
            return false;
        }
        const ssize_t n = send(m_socket.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

std::string TcpClient::Receive(std::size_t count, std::chrono::milliseconds wait)
{
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count && Ready(m_socket.Get(), POLLIN, wait)) {
        const ssize_t n = recv(m_socket.Get(), bytes.data() + got, count - got, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            break;
        }
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bytes.resize(got);
    return bytes;
}

bool TcpClient::WaitEnded(std::chrono::milliseconds wait)
{
    char byte = 0;
    while (Ready(m_socket.Get(), POLLIN, wait)) {
        const ssize_t n = recv(m_socket.Get(), &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return true;
        }
    }
    return false;
}

} // namespace QLTEST
