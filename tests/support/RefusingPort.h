#pragma once
// A loopback port that is bound but never listens, so that every connect to it
// is refused at once, for as long as the object lives.

#include <cstdint>

namespace QLTEST {

class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t Port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

} // namespace QLTEST
