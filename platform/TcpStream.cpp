#include "platform/TcpStream.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace QLPLATFORM {

int TcpStream::OpenIPv4NoDelay()
{
    UniqueFd created(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!created.IsValid()) {
        return errno;
    }
    const int on = 1;
    if (::setsockopt(created.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0) {
        return errno; // read before the socket closes
    }
    Hold(std::move(created));
    return 0;
}

int TcpStream::OpenFor(const NetAddress& address)
{
    UniqueFd created(
        ::socket(address.Domain(), address.SocketType() | SOCK_NONBLOCK | SOCK_CLOEXEC, address.Protocol()));
    if (!created.IsValid()) {
        return errno;
    }
    Hold(std::move(created));
    return 0;
}

int TcpStream::Connect(const NetAddress& address) const
{
    const auto* target = static_cast<const sockaddr*>(address.Data());
    return ::connect(Handle(), target, static_cast<socklen_t>(address.Size())) == 0 ? 0 : errno;
}

int TcpStream::Connect(const NetAddress& address, Clock::time_point deadline) const
{
    const int started = Connect(address);
    if (started != EINPROGRESS) {
        return started;
    }
    const Readiness ready = Wait(kWritable, deadline);
    if (ready.error != 0) {
        return ready.error;
    }
    if (ready.events == 0) {
        return ETIMEDOUT;
    }
    // Linux reports a refused connect as writable too: only SO_ERROR tells.
    int pending = 0;
    socklen_t size = sizeof(pending);
    if (::getsockopt(Handle(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        return errno;
    }
    return pending;
}

} // namespace QLPLATFORM
