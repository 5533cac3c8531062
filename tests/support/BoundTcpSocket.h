#pragma once
// A TCP socket bound to a free port of a numeric address ("127.0.0.1", "::",
// "::1"), listening unless asked not to; it never accepts. Closing it frees
// the port, so it also picks a free port for a server started afterwards.

#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"

namespace QLTEST {

class BoundTcpSocket {
public:
    // Throws std::system_error when the address cannot be bound (no IPv6 here).
    explicit BoundTcpSocket(const std::string& address, bool listening = true);

    uint16_t Port() const { return m_port; }
    void Close() { m_socket.Reset(); }

private:
    QLPLATFORM::UniqueFd m_socket;
    uint16_t m_port = 0;
};

} // namespace QLTEST
