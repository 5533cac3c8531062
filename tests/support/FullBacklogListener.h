#pragma once
// A loopback port whose listener never accepts and whose accept queue is full:
// the kernel drops every further SYN, so a connect to it gets no answer at all
// and runs into its own time-out, like a silently dropping address.

#include <cstdint>
#include <vector>

namespace QLTEST {

class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    uint16_t Port() const { return m_port; }

private:
    int m_listen = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace QLTEST
