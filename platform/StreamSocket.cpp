#include "platform/StreamSocket.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace QLPLATFORM {

namespace {

// Linux gives EWOULDBLOCK the value of EAGAIN: testing for EAGAIN covers a
// non-blocking call that would have blocked.
static_assert(EAGAIN == EWOULDBLOCK);

constexpr std::pair<unsigned, short> kPollEvents[] = {
    {StreamSocket::kReadable, POLLIN}, {StreamSocket::kWritable, POLLOUT}, {StreamSocket::kPeerClosed, POLLRDHUP},
    {StreamSocket::kHangUp, POLLHUP},  {StreamSocket::kError, POLLERR},    {StreamSocket::kNotOpen, POLLNVAL},
};

short ToPoll(unsigned events)
{
    short bits = 0;
    for (const auto& [event, poll] : kPollEvents) {
        if ((events & event) != 0) {
            bits = static_cast<short>(bits | poll);
        }
    }
    return bits;
}

unsigned FromPoll(short bits)
{
    unsigned events = 0;
    for (const auto& [event, poll] : kPollEvents) {
        if ((bits & poll) != 0) {
            events |= event;
        }
    }
    return events;
}

int MillisecondsLeft(StreamSocket::Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - StreamSocket::Clock::now()).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left, 0, INT_MAX));
}

StreamSocket::Transfer Outcome(ssize_t count)
{
    return {static_cast<long>(count), count < 0 ? errno : 0};
}

} // namespace

bool StreamSocket::Transfer::WouldBlock() const
{
    return count < 0 && error == EAGAIN;
}

bool StreamSocket::Transfer::Interrupted() const
{
    return count < 0 && error == EINTR;
}

StreamSocket::Transfer StreamSocket::Send(const void* data, std::size_t size) const
{
    return Outcome(::send(m_fd.Get(), data, size, MSG_NOSIGNAL));
}

StreamSocket::Transfer StreamSocket::Receive(void* buffer, std::size_t size) const
{
    return Outcome(::recv(m_fd.Get(), buffer, size, 0));
}

StreamSocket::Transfer StreamSocket::Peek(void* buffer, std::size_t size) const
{
    return Outcome(::recv(m_fd.Get(), buffer, size, MSG_PEEK));
}

StreamSocket::Readiness StreamSocket::Wait(unsigned events, Clock::time_point deadline) const
{
    pollfd entry{m_fd.Get(), ToPoll(events), 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        if (ready >= 0) {
            return {ready > 0 ? FromPoll(entry.revents) : 0u, 0};
        }
        if (errno != EINTR) {
            return {0, errno};
        }
    }
}

int StreamSocket::Shutdown() const
{
    return ::shutdown(m_fd.Get(), SHUT_RDWR) == 0 ? 0 : errno;
}

int StreamSocket::BytesWaiting(int& count) const
{
    return ::ioctl(m_fd.Get(), FIONREAD, &count) == 0 ? 0 : errno;
}

} // namespace QLPLATFORM
