#pragma once
// A loopback port whose listener never accepts: connects to it complete, and
// what is sent waits in the kernel until its buffers are full, after which
// every send blocks, as with a local server that stopped reading.

#include <cstdint>

namespace QLTEST {

class SilentTcpListener {
public:
    SilentTcpListener();
    ~SilentTcpListener();
    SilentTcpListener(const SilentTcpListener&) = delete;
    SilentTcpListener& operator=(const SilentTcpListener&) = delete;

    uint16_t Port() const { return m_port; }

private:
    int m_listen = -1;
    uint16_t m_port = 0;
};

} // namespace QLTEST
