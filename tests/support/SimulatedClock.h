#pragma once
// A login-loop clock whose time moves only when the loop waits or sleeps: an
// idle pass or a sleep adds its full duration at once, so a retry schedule of
// minutes runs through in milliseconds and every wait is an exact multiple of
// the loop's steps. The test thread can wait for a point in simulated time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "agent/LoginClock.h"

namespace QLTEST {

class SimulatedClock : public QLAGENT::LoginClock {
public:
    uint64_t GetTickCount64() override;
    void WaitFor(std::condition_variable& wakeup, std::unique_lock<std::mutex>& lock,
                 std::chrono::milliseconds duration) override;
    void Sleep(std::chrono::milliseconds duration) override;

    // Blocks until simulated time has reached at least `when`; false when that
    // did not happen within a real-time bound (the loop is stuck).
    bool WaitUntil(uint64_t when);

    // While held, waits and sleeps take no simulated time: the test reads the
    // time and posts to the loop at one simulated instant, however long the
    // post takes in real time.
    void Hold();
    void Release();

private:
    void Advance(std::chrono::milliseconds duration);

    std::mutex m_lock;
    std::condition_variable m_moved;
    uint64_t m_now = 1000000;
    bool m_held = false;
};

} // namespace QLTEST
