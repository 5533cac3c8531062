#include "win-common/net/SocketWait.h"

#include <cerrno>
#include <poll.h>

#include "win-common/error/WinErrors.h"

namespace QLCOMMON {

int SocketWait::Ready(SOCKET socket, short events, Clock::time_point deadline)
{
    pollfd entry{socket, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, static_cast<int>(MillisecondsLeft(deadline)));
        if (ready >= 0) {
            return ready;
        }
        if (errno != EINTR) {
            WinSock::RecordErrno();
            return -1;
        }
    }
}

int32_t SocketWait::Connect(SOCKET socket, const sockaddr* address, socklen_t length, Clock::time_point deadline)
{
    if (connect(socket, address, length) == 0) {
        return 0;
    }
    if (errno != EINPROGRESS) {
        return WinSock::FromErrno(errno);
    }
    const int ready = Ready(socket, POLLOUT, deadline);
    if (ready < 0) {
        return WinSock::GetLastError();
    }
    if (ready == 0) {
        return WSAETIMEDOUT;
    }
    // Linux reports a refused connect as writable too: only SO_ERROR tells.
    int pending = 0;
    socklen_t size = sizeof(pending);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        return WinSock::FromErrno(errno);
    }
    return WinSock::FromErrno(pending);
}

int64_t SocketWait::MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? left : 0;
}

} // namespace QLCOMMON
