#pragma once
// A loopback TCP server that takes in every byte it is sent and answers nothing.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "tests/support/LoopbackTcpServer.h"

namespace QLTEST {

class TcpSinkServer {
public:
    TcpSinkServer();

    uint16_t Port() const { return m_server.Port(); }
    bool WaitAccepted(size_t count) { return m_server.WaitAccepted(count); }
    size_t Accepted() { return m_server.Accepted(); }
    void DropConnections(bool reset) { m_server.DropConnections(reset); }

    // Waits until at least count bytes arrived in all; false after the limit.
    bool WaitForBytes(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Every byte received so far, in order of arrival.
    std::string Received();

private:
    void Sink(int fd);

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::string m_received;
    LoopbackTcpServer m_server; // last: its threads use the members above
};

} // namespace QLTEST
