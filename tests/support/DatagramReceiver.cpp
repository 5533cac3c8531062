#include "tests/support/DatagramReceiver.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace QLTEST {

DatagramReceiver::DatagramReceiver(std::string path) : m_path(std::move(path))
{
    sockaddr_un address{};
    if (m_path.size() >= sizeof address.sun_path) {
        throw std::invalid_argument("socket path too long: " + m_path);
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (m_fd >= 0) {
            close(m_fd);
        }
        throw std::system_error(error, std::generic_category(), "bind " + m_path);
    }
}

DatagramReceiver::~DatagramReceiver()
{
    close(m_fd);
    unlink(m_path.c_str());
}

std::optional<std::string> DatagramReceiver::Receive(int waitMs)
{
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, waitMs) != 1) {
        return std::nullopt;
    }
    std::vector<char> buffer(256UL * 1024);
    const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<size_t>(n));
}

} // namespace QLTEST
