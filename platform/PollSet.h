#pragma once
// One wait on several descriptors at once (poll): a loop gathers what it waits
// for on each pass, then sleeps until one of them is ready or time is up.

#include <poll.h>

#include <vector>

namespace QLPLATFORM {

class PollSet {
public:
    // Wakes the wait when fd has something to read (a wake-up event, a
    // listening socket's client).
    void AddReadable(int fd);
    // A connected stream: wakes the wait when it has something to read or its
    // peer has gone, and with `writable` also when it takes more bytes.
    void AddStream(int fd, bool writable);

    // Waits up to timeoutMs: poll's answer, > 0 when something is ready, 0
    // when the time is up, -1 when the wait failed (an interrupt included).
    int Wait(int timeoutMs);

private:
    std::vector<pollfd> m_waits;
};

} // namespace QLPLATFORM
