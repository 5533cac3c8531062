#include "tests/support/TcpSinkServer.h"

#include <sys/socket.h>

namespace QLTEST {

TcpSinkServer::TcpSinkServer() : m_server([this](int fd) { Sink(fd); })
{
}

bool TcpSinkServer::WaitForBytes(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, limit, [&] { return m_received.size() >= count; });
}

std::string TcpSinkServer::Received()
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void TcpSinkServer::Sink(int fd)
{
    char buffer[16384];
    while (m_server.WaitReadable(fd)) {
        const ssize_t received = recv(fd, buffer, sizeof(buffer), 0);
        if (received <= 0) {
            return;
        }
        std::lock_guard lock(m_mutex);
        m_received.append(buffer, static_cast<size_t>(received));
        m_arrived.notify_all();
    }
}

} // namespace QLTEST
