#include "agent/UpdateSchedule.h"

#include <limits>

namespace QLCOMMON {

int64_t UpdateSchedule::ClampInterval(int64_t seconds)
{
    if (seconds < kMinInterval) {
        return kMinInterval;
    }
    return seconds > kMaxInterval ? kMaxInterval : seconds;
}

int64_t UpdateSchedule::NextCheck(int64_t last, int64_t interval)
{
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    if (interval > 0 && last > kLargest - interval) {
        return kLargest;
    }
    constexpr int64_t kSmallest = std::numeric_limits<int64_t>::min();
    if (interval < 0 && last < kSmallest - interval) {
        return kSmallest;
    }
    return last + interval;
}

bool UpdateSchedule::IsDue(int64_t now, int64_t last, int64_t interval)
{
    if (now >= NextCheck(last, interval)) {
        return true;
    }
    // The distance is computed unsigned: last - now may exceed int64_t.
    return last > now && interval >= 0 &&
           static_cast<uint64_t>(last) - static_cast<uint64_t>(now) > static_cast<uint64_t>(interval);
}

} // namespace QLCOMMON
