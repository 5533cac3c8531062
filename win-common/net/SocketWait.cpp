#include "win-common/net/SocketWait.h"

#include "win-common/net/WinSock.h"

namespace QLCOMMON {

int SocketWait::Ready(const QLPLATFORM::StreamSocket& socket, unsigned events, Clock::time_point deadline)
{
    const QLPLATFORM::StreamSocket::Readiness ready = socket.Wait(events, deadline);
    if (ready.error != 0) {
        WinSock::RecordErrno(ready.error);
        return -1;
    }
    return ready.events != 0 ? 1 : 0;
}

int64_t SocketWait::MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? left : 0;
}

} // namespace QLCOMMON
