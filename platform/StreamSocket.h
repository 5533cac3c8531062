#pragma once
// A connected stream socket, TCP or local, and the one owner of its
// descriptor. Whether a call waits is the socket's own mode: on a blocking
// socket a receive waits for data, on a non-blocking one it fails with EAGAIN.
// A send never raises SIGPIPE. The calls keep no state of their own, so one
// thread may send while another receives or shuts the socket down.

#include <chrono>
#include <cstddef>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

class StreamSocket {
public:
    using Clock = std::chrono::steady_clock;

    // What a wait asks for, and what it found (poll's events).
    enum Event : unsigned {
        kReadable = 1u << 0,   // data, or the peer's close
        kWritable = 1u << 1,   // room to send
        kPeerClosed = 1u << 2, // the peer has ended its sending (reported only when asked for)
        kHangUp = 1u << 3,     // both directions have ended (always reported)
        kError = 1u << 4,      // an error is pending (always reported)
        kNotOpen = 1u << 5,    // the descriptor is not open (always reported)
    };

    // One send or receive: the byte count (0 when the peer has closed), or -1
    // with the errno value.
    struct Transfer {
        long count = 0;
        int error = 0;
        // Failed only because a non-blocking socket had nothing to do (EAGAIN).
        bool WouldBlock() const;
        // Failed only because a signal came first (EINTR).
        bool Interrupted() const;
    };

    // One wait: the events found, none when the deadline passed first or the
    // wait failed (error holds its errno value).
    struct Readiness {
        unsigned events = 0;
        int error = 0;
    };

    StreamSocket() = default;
    explicit StreamSocket(UniqueFd fd) : m_fd(std::move(fd)) {}

    bool IsValid() const { return m_fd.IsValid(); }
    // The descriptor, for a caller's own wait or TLS layer; -1 when none is held.
    int Handle() const { return m_fd.Get(); }
    void Close() { m_fd.Reset(); }

    Transfer Send(const void* data, std::size_t size) const;
    Transfer Receive(void* buffer, std::size_t size) const;
    // Like Receive, but the bytes stay to be received again.
    Transfer Peek(void* buffer, std::size_t size) const;
    // Waits for one of the events until the deadline; a deadline already passed
    // looks without waiting. A signal does not end the wait.
    Readiness Wait(unsigned events, Clock::time_point deadline) const;
    // Ends both directions: a send or receive blocked on another thread returns
    // at once. 0 or the errno value.
    int Shutdown() const;
    // The bytes waiting to be received, in count: 0 or the errno value.
    int BytesWaiting(int& count) const;

protected:
    void Hold(UniqueFd fd) { m_fd = std::move(fd); }

private:
    UniqueFd m_fd;
};

} // namespace QLPLATFORM
