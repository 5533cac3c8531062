#include "platform/PollSet.h"

namespace QLPLATFORM {

void PollSet::AddReadable(int fd)
{
    m_waits.push_back({fd, POLLIN, 0});
}

void PollSet::AddStream(int fd, bool writable)
{
    const short events = POLLIN | POLLRDHUP | (writable ? POLLOUT : 0);
    m_waits.push_back({fd, events, 0});
}

int PollSet::Wait(int timeoutMs)
{
    return poll(m_waits.data(), m_waits.size(), timeoutMs);
}

} // namespace QLPLATFORM
