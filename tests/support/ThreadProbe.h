#pragma once
// What the kernel says of a thread of this process, so that a test can wait
// until another thread really is blocked in a call before it acts.

#include <sys/types.h>

namespace QLTEST {

class ThreadProbe {
public:
    // The kernel's id of the calling thread.
    static pid_t CurrentId();
    // Waits until the thread is asleep in the kernel (state S), as a thread
    // blocked in a receive is; false when it is not within Eventually's bound.
    static bool WaitAsleep(pid_t thread);
};

} // namespace QLTEST
