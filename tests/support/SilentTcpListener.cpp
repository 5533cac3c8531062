#include "tests/support/SilentTcpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace QLTEST {

SilentTcpListener::SilentTcpListener()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listen, 4) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        if (m_listen >= 0) {
            close(m_listen);
        }
        throw std::system_error(error, std::generic_category(), "silent listener on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
}

SilentTcpListener::~SilentTcpListener()
{
    close(m_listen);
}

} // namespace QLTEST
