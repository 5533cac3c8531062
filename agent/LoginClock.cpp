#include "agent/LoginClock.h"

#include <thread>

namespace QLAGENT {

uint64_t LoginClock::GetTickCount64()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void LoginClock::WaitFor(std::condition_variable& wakeup, std::unique_lock<std::mutex>& lock,
                         std::chrono::milliseconds duration)
{
    wakeup.wait_for(lock, duration);
}

void LoginClock::Sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace QLAGENT
