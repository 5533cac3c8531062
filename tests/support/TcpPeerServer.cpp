#include "tests/support/TcpPeerServer.h"

#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace QLTEST {

TcpPeerServer::TcpPeerServer(std::string toSend) : m_toSend(std::move(toSend)), m_server([this](int fd) { Serve(fd); })
{
}

bool TcpPeerServer::WaitForBytes(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_received.size() >= count; });
}

bool TcpPeerServer::WaitPeerClosed(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_peerClosed; });
}

std::string TcpPeerServer::Received()
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void TcpPeerServer::Serve(int fd)
{
    std::atomic<bool> sending{!m_toSend.empty()};
    std::thread sender;
    if (sending) {
        sender = std::thread([this, fd, &sending] {
            for (size_t sent = 0; sent < m_toSend.size();) {
                const ssize_t n = send(fd, m_toSend.data() + sent, m_toSend.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<size_t>(n);
            }
            sending = false;
        });
    }
    char buffer[65536];
    while (m_server.WaitReadable(fd)) {
        const ssize_t received = recv(fd, buffer, sizeof(buffer), 0);
        std::lock_guard lock(m_mutex);
        if (received <= 0) {
            m_peerClosed = true;
            m_changed.notify_all();
            break;
        }
        m_received.append(buffer, static_cast<size_t>(received));
        m_changed.notify_all();
    }
    // Releases a send still blocked on a side that stopped reading. Not
    // otherwise: a dropped connection must close the way it was dropped.
    if (sending) {
        shutdown(fd, SHUT_RDWR);
    }
    if (sender.joinable()) {
        sender.join();
    }
}

} // namespace QLTEST
