#pragma once
// A TCP stream socket of ours, close-on-exec: made, then connected to one
// address, either with one blocking connect or with a connect bounded by a
// deadline, so that an address that never answers cannot hold the caller.

#include "platform/NetAddress.h"
#include "platform/StreamSocket.h"

namespace QLPLATFORM {

class TcpStream : public StreamSocket {
public:
    // Each returns 0 or the errno value; a failed open holds no socket.

    // A blocking IPv4 socket without send coalescing (TCP_NODELAY).
    int OpenIPv4NoDelay();
    // A non-blocking socket of the address's domain, type and protocol.
    int OpenFor(const NetAddress& address);

    // One connect of a blocking socket.
    int Connect(const NetAddress& address) const;
    // Connects a non-blocking socket, waiting no longer than the deadline:
    // ETIMEDOUT when it passed first.
    int Connect(const NetAddress& address, Clock::time_point deadline) const;
};

} // namespace QLPLATFORM
