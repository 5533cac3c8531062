#pragma once
// Bounded waits on a non-blocking socket. Every network step that could otherwise
// block for as long as a silent peer pleases waits through here, up to a deadline.

#include <chrono>
#include <cstdint>

#include <sys/socket.h>

#include "win-common/net/WinSock.h"

namespace QLCOMMON {

class SocketWait {
public:
    using Clock = std::chrono::steady_clock;

    // Waits until the socket has one of the poll events or the deadline passes:
    // > 0 ready, 0 deadline passed, < 0 failed (the thread's WinSock error is set).
    static int Ready(SOCKET socket, short events, Clock::time_point deadline);

    // Connects a non-blocking socket: 0 once connected, else the WinSock error,
    // WSAETIMEDOUT when the deadline passed first.
    static int32_t Connect(SOCKET socket, const sockaddr* address, socklen_t length, Clock::time_point deadline);

    // Milliseconds left until the deadline, 0 once it has passed.
    static int64_t MillisecondsLeft(Clock::time_point deadline);
};

} // namespace QLCOMMON
