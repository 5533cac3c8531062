#pragma once
// A loopback port that is bound but never listens: a connect to it is refused
// at once (RST). Once the object goes, the port is free again.

#include <cstdint>
#include <string>

namespace QLTEST {

class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t Port() const { return m_port; }
    // "127.0.0.1:<port>"
    std::string Address() const;

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

} // namespace QLTEST
