#pragma once
// The time base of the login loop: its retry timer, its idle wait and the
// wait for the base connection after a login; also of the start-up check's
// wait for the local Remote Desktop server. Tests replace it to run the retry
// schedule and that wait in simulated time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QLAGENT {

class LoginClock {
public:
    virtual ~LoginClock() = default;

    // Milliseconds on a monotonic clock (the loop's GetTickCount64).
    virtual uint64_t GetTickCount64();
    // Waits up to duration on wakeup with lock held, returning early when woken.
    virtual void WaitFor(std::condition_variable& wakeup, std::unique_lock<std::mutex>& lock,
                         std::chrono::milliseconds duration);
    virtual void Sleep(std::chrono::milliseconds duration);
};

} // namespace QLAGENT
