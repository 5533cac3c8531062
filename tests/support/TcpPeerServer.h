#pragma once
// A loopback TCP server that plays the PC's Remote Desktop server for the
// relay: to every connection it sends the given bytes while it records every
// byte it receives, both at once, and it notes when the other side closed.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "tests/support/LoopbackTcpServer.h"

namespace QLTEST {

class TcpPeerServer {
public:
    explicit TcpPeerServer(std::string toSend = std::string());

    uint16_t Port() const { return m_server.Port(); }
    bool WaitAccepted(size_t count) { return m_server.WaitAccepted(count); }
    // Ends every connection: with a reset (RST) when reset is true, else a close.
    void DropConnections(bool reset) { m_server.DropConnections(reset); }

    // Waits until at least count bytes arrived in all; false after the limit.
    bool WaitForBytes(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits until a connection's other side has closed; false after the limit.
    bool WaitPeerClosed(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Every byte received so far, in order of arrival.
    std::string Received();

private:
    void Serve(int fd);

    const std::string m_toSend;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_received;
    bool m_peerClosed = false;
    LoopbackTcpServer m_server; // last: its threads use the members above
};

} // namespace QLTEST
