#pragma once
// A loopback TCP server that sends back every byte it receives.

#include "tests/support/LoopbackTcpServer.h"

namespace QLTEST {

class TcpEchoServer {
public:
    TcpEchoServer();

    uint16_t Port() const { return m_server.Port(); }
    bool WaitAccepted(size_t count) { return m_server.WaitAccepted(count); }
    void DropConnections(bool reset) { m_server.DropConnections(reset); }

private:
    void Echo(int fd);

    LoopbackTcpServer m_server;
};

} // namespace QLTEST
