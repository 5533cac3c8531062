#pragma once
// The updater's view of time: the wall clock in whole seconds since
// 1970-01-01 00:00:00 UTC (what the AutoUpdateLastCheck setting holds) and the
// pause between two looks of the periodic check. Tests replace both.

#include <chrono>
#include <cstdint>

namespace QLCOMMON {

class UpdaterClock {
public:
    virtual ~UpdaterClock() = default;

    virtual int64_t Now();
    // One second.
    virtual std::chrono::milliseconds Tick();
};

} // namespace QLCOMMON
