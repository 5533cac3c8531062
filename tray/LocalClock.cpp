#include "tray/LocalClock.h"

#include <ctime>

namespace QLAGENTGUI {

QLPLATFORM::LocalTime LocalClock::Now() const
{
    return QLPLATFORM::LocalTime::At(std::time(nullptr)).value_or(QLPLATFORM::LocalTime{});
}

int32_t LocalClock::StandardBiasMinutes() const
{
    // After tzset, the C library's timezone holds the standard time's seconds
    // west of UTC, whatever the season.
    ::tzset();
    return static_cast<int32_t>(timezone / 60);
}

std::optional<QLPLATFORM::LocalTime> LocalClock::BootTime() const
{
    timespec now{};
    timespec sinceBoot{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0) {
        return std::nullopt;
    }
    return QLPLATFORM::LocalTime::At(now.tv_sec - sinceBoot.tv_sec);
}

} // namespace QLAGENTGUI
