#pragma once
// A plain TCP client of a port on 127.0.0.1, as a viewer's program would be, with
// every send and receive bounded so that a test never hangs on a silent peer.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"

namespace QLTEST {

class TcpClient {
public:
    static constexpr std::chrono::milliseconds kWait{10000};

    // Connects; throws std::system_error when the connection is refused.
    explicit TcpClient(uint16_t port);

    // Sends every byte; false when the peer stopped taking them within the wait.
    bool Send(const std::string& bytes, std::chrono::milliseconds wait = kWait);
    // Exactly count bytes; fewer when the peer ended or went silent for the wait.
    std::string Receive(std::size_t count, std::chrono::milliseconds wait = kWait);
    // True once the peer has ended the connection; bytes still unread are dropped.
    bool WaitEnded(std::chrono::milliseconds wait = kWait);
    void Close() { m_socket.Reset(); }

private:
    QLPLATFORM::UniqueFd m_socket;
};

} // namespace QLTEST
