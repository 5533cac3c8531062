#include "tests/support/SimulatedClock.h"

#include <thread>

namespace QLTEST {

uint64_t SimulatedClock::GetTickCount64()
{
    std::lock_guard guard(m_lock);
    return m_now;
}

void SimulatedClock::Advance(std::chrono::milliseconds duration)
{
    {
        std::lock_guard guard(m_lock);
        if (m_held) {
            return;
        }
        m_now += static_cast<uint64_t>(duration.count());
    }
    m_moved.notify_all();
}

void SimulatedClock::Hold()
{
    std::lock_guard guard(m_lock);
    m_held = true;
}

void SimulatedClock::Release()
{
    std::lock_guard guard(m_lock);
    m_held = false;
}

void SimulatedClock::WaitFor(std::condition_variable& wakeup, std::unique_lock<std::mutex>& lock,
                             std::chrono::milliseconds duration)
{
    Advance(duration);
    // A real instant with the caller's lock released, so that other threads
    // can post while the loop idles.
    wakeup.wait_for(lock, std::chrono::milliseconds(1));
}

void SimulatedClock::Sleep(std::chrono::milliseconds duration)
{
    Advance(duration);
    std::this_thread::yield();
}

bool SimulatedClock::WaitUntil(uint64_t when)
{
    std::unique_lock lock(m_lock);
    return m_moved.wait_for(lock, std::chrono::seconds(20), [&] { return m_now >= when; });
}

} // namespace QLTEST
