#pragma once
// An updater clock whose wall time moves only when the test sets it, with a
// short tick, so that the periodic check looks many times a second. It counts
// its readings, so that a test can wait until the check has looked again.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "agent/UpdaterClock.h"

namespace QLTEST {

class ManualUpdaterClock : public QLCOMMON::UpdaterClock {
public:
    explicit ManualUpdaterClock(int64_t now);

    int64_t Now() override;
    std::chrono::milliseconds Tick() override;
    void Set(int64_t now);
    // Waits until the clock was read count more times than now; false after a
    // long bound.
    bool WaitForReadings(uint64_t count) const;

private:
    std::atomic<int64_t> m_now;
    std::atomic<uint64_t> m_readings{0};
};

} // namespace QLTEST
