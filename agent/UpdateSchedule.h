#pragma once
// When the periodic update check is due, in seconds since 1970 as signed
// 64-bit values that may come from a settings file: nothing here overflows.

#include <cstdint>

namespace QLCOMMON {

class UpdateSchedule {
public:
    static constexpr int64_t kMinInterval = 86400;
    static constexpr int64_t kMaxInterval = 2147483647;
    static constexpr int64_t kDefaultInterval = 1209600;

    // The interval held within kMinInterval and kMaxInterval.
    static int64_t ClampInterval(int64_t seconds);
    // last + interval, held at the largest value instead of overflowing.
    static int64_t NextCheck(int64_t last, int64_t interval);
    // now has reached the next check, or the last check lies more than one
    // interval ahead of now: the clock was set back, and waiting for it to
    // catch up could take years.
    static bool IsDue(int64_t now, int64_t last, int64_t interval);
};

} // namespace QLCOMMON
