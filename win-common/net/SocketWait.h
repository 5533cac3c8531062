#pragma once
// Bounded waits on a non-blocking socket. Every network step that could otherwise
// block for as long as a silent peer pleases waits through here, up to a deadline.

#include <chrono>
#include <cstdint>

#include "platform/StreamSocket.h"

namespace QLCOMMON {

class SocketWait {
public:
    using Clock = QLPLATFORM::StreamSocket::Clock;

    // Waits until the socket has one of the events (StreamSocket::Event) or the
    // deadline passes: > 0 ready, 0 deadline passed, < 0 failed (the thread's
    // WinSock error is set).
    static int Ready(const QLPLATFORM::StreamSocket& socket, unsigned events, Clock::time_point deadline);

    // Milliseconds left until the deadline, 0 once it has passed.
    static int64_t MillisecondsLeft(Clock::time_point deadline);
};

} // namespace QLCOMMON
