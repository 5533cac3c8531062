#include "tests/support/FullBacklogListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace QLTEST {

namespace {

constexpr int kMaxFillers = 16;
constexpr int kSettleMs = 200;

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Starts a connect; true when it completed, false when it got no answer.
bool Connects(int fd, uint16_t port)
{
    const sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        throw std::system_error(errno, std::generic_category(), "connect to the full listener");
    }
    pollfd entry{fd, POLLOUT, 0};
    return poll(&entry, 1, kSettleMs) > 0;
}

} // namespace

FullBacklogListener::FullBacklogListener()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    // A backlog of 0 lets one connection wait in the accept queue; the next SYN is dropped.
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listen, 0) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::system_error(errno, std::generic_category(), "listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    for (int i = 0; i < kMaxFillers; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        m_fillers.push_back(fd);
        if (!Connects(fd, m_port)) {
            return; // this one hangs unanswered: the queue is full
        }
    }
    throw std::runtime_error("the accept queue of the loopback listener never filled");
}

FullBacklogListener::~FullBacklogListener()
{
    for (const int fd : m_fillers) {
        close(fd);
    }
    close(m_listen);
}

} // namespace QLTEST
