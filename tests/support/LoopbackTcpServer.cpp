#include "tests/support/LoopbackTcpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace QLTEST {

namespace {

constexpr auto kWaitLimit = std::chrono::seconds(10);

// Listens on the port (0: a free one) and sets it to the port taken.
int ListenOnLoopback(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    // A fixed port is taken again at once after a restart, past the old connections' TIME_WAIT.
    const int reuse = 1;
    if ((port != 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0) ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(), "listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackTcpServer::LoopbackTcpServer(Handler handler, uint16_t port) : m_handler(std::move(handler)), m_port(port)
{
    m_listen = ListenOnLoopback(m_port);
    m_wake = eventfd(0, EFD_CLOEXEC);
    m_acceptor = std::thread(&LoopbackTcpServer::AcceptLoop, this);
}

LoopbackTcpServer::~LoopbackTcpServer()
{
    const uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof(one));
    m_acceptor.join();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
    close(m_listen);
    close(m_wake);
}

bool LoopbackTcpServer::WaitReadable(int fd) const
{
    pollfd entries[2] = {{fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        const int ready = poll(entries, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && entries[1].revents == 0;
    }
}

bool LoopbackTcpServer::WaitAccepted(size_t count)
{
    std::unique_lock lock(m_mutex);
    return m_acceptedSignal.wait_for(lock, kWaitLimit, [&] { return m_accepted >= count; });
}

size_t LoopbackTcpServer::Accepted()
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

void LoopbackTcpServer::DropConnections(bool reset)
{
    std::unique_lock lock(m_mutex);
    m_reset = reset;
    // Shutting the reading side wakes the handler, which then returns; Serve closes.
    for (const int fd : m_live) {
        shutdown(fd, SHUT_RD);
    }
    m_closed.wait_for(lock, kWaitLimit, [this] { return m_live.empty(); });
}

void LoopbackTcpServer::AcceptLoop()
{
    while (WaitReadable(m_listen)) {
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_live.insert(fd);
        m_workers.emplace_back(&LoopbackTcpServer::Serve, this, fd);
        ++m_accepted;
        m_acceptedSignal.notify_all();
    }
}

void LoopbackTcpServer::Serve(int fd)
{
    m_handler(fd);
    std::lock_guard lock(m_mutex);
    if (m_reset) {
        const linger abortive{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    }
    m_live.erase(fd);
    close(fd);
    m_closed.notify_all();
}

} // namespace QLTEST
