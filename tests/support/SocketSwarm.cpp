#include "tests/support/SocketSwarm.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/LocalAddress.h"

namespace QLTEST {

namespace {

using Clock = std::chrono::steady_clock;

// The descriptors this process may still need beside the swarm.
constexpr std::size_t kHeadroom = 256;

bool ClosedByServer(int fd)
{
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) <= 0) {
        return false;
    }
    char byte = 0;
    return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 || ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

} // namespace

SocketSwarm::SocketSwarm(const std::filesystem::path& socketPath, std::size_t count)
{
    const std::optional<sockaddr_un> address = QLPLATFORM::LocalAddress::Of(socketPath.string());
    if (!address) {
        throw std::runtime_error("no socket address for " + socketPath.string());
    }
    m_sockets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        QLPLATFORM::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // A full backlog makes the connect wait for the server, at most this long.
        const timeval patience{10, 0};
        if (!socket.IsValid() ||
            ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof(patience)) != 0 ||
            ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
            throw std::runtime_error("connection " + std::to_string(i) + " to " + socketPath.string() + " failed");
        }
        m_sockets.push_back(std::move(socket));
    }
}

std::size_t SocketSwarm::StillOpen() const
{
    return static_cast<std::size_t>(std::count_if(
        m_sockets.begin(), m_sockets.end(), [](const QLPLATFORM::UniqueFd& s) { return !ClosedByServer(s.Get()); }));
}

bool SocketSwarm::SettlesAt(std::size_t count) const
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (StillOpen() == count) {
            // Long enough for a server polling every few milliseconds to have acted.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (StillOpen() == count) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::size_t SocketSwarm::MakeRoomFor(std::size_t count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    const rlim_t wanted = static_cast<rlim_t>(count + kHeadroom);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur > kHeadroom ? std::min<std::size_t>(count, limit.rlim_cur - kHeadroom) : 0;
}

} // namespace QLTEST
