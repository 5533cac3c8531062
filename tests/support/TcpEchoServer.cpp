#include "tests/support/TcpEchoServer.h"

#include <sys/socket.h>

namespace QLTEST {

TcpEchoServer::TcpEchoServer() : m_server([this](int fd) { Echo(fd); })
{
}

void TcpEchoServer::Echo(int fd)
{
    char buffer[16384];
    while (m_server.WaitReadable(fd)) {
        const ssize_t received = recv(fd, buffer, sizeof(buffer), 0);
        if (received <= 0) {
            return;
        }
        for (ssize_t sent = 0; sent < received;) {
            const ssize_t n = send(fd, buffer + sent, static_cast<size_t>(received - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += n;
        }
    }
}

} // namespace QLTEST
