#include "tests/support/ConnectProxyRecorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace QLTEST {

namespace {

constexpr auto kPiecePause = std::chrono::milliseconds(50);
constexpr int kStopCheckMs = 100;

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

int ConnectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ConnectProxyRecorder::ConnectProxyRecorder(std::vector<std::string> answer, uint16_t tunnelPort)
    : m_answer(std::move(answer)), m_tunnelPort(tunnelPort), m_server([this](int fd) { Serve(fd); })
{
}

ConnectProxyRecorder::~ConnectProxyRecorder()
{
    m_stopping = true;
}

std::vector<std::string> ConnectProxyRecorder::Requests()
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void ConnectProxyRecorder::Serve(int fd)
{
    std::string head;
    char byte = 0;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!m_server.WaitReadable(fd) || recv(fd, &byte, 1, 0) != 1) {
            return;
        }
        head += byte;
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(head);
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    for (size_t i = 0; i < m_answer.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(kPiecePause);
        }
        if (!SendAll(fd, m_answer[i].data(), m_answer[i].size())) {
            return;
        }
    }
    if (m_answer.empty()) {
        while (m_server.WaitReadable(fd) && recv(fd, &byte, 1, 0) == 1) {
        }
        return;
    }
    if (m_tunnelPort == 0) {
        return;
    }
    const int upstream = ConnectLoopback(m_tunnelPort);
    if (upstream >= 0) {
        Relay(fd, upstream);
        close(upstream);
    }
}

void ConnectProxyRecorder::Relay(int client, int upstream)
{
    pollfd entries[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[16384];
    while (!m_stopping) {
        if (poll(entries, 2, kStopCheckMs) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (entries[i].revents == 0) {
                continue;
            }
            const ssize_t received = recv(entries[i].fd, buffer, sizeof(buffer), 0);
            if (received <= 0 || !SendAll(entries[1 - i].fd, buffer, static_cast<size_t>(received))) {
                return;
            }
        }
    }
}

} // namespace QLTEST
