#include "tray/LocalClock.h"

#include <ctime>

namespace QLAGENTGUI {

namespace {

std::optional<LocalTime> Local(std::time_t when)
{
    tm parts{};
    if (::localtime_r(&when, &parts) == nullptr) {
        return std::nullopt;
    }
    LocalTime local;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    local.utcOffsetSeconds = static_cast<int32_t>(parts.tm_gmtoff);
    return local;
}

} // namespace

LocalTime LocalClock::Now() const
{
    return Local(std::time(nullptr)).value_or(LocalTime{});
}

int32_t LocalClock::StandardBiasMinutes() const
{
    // After tzset, the C library's timezone holds the standard time's seconds
    // west of UTC, whatever the season.
    ::tzset();
    return static_cast<int32_t>(timezone / 60);
}

std::optional<LocalTime> LocalClock::BootTime() const
{
    timespec now{};
    timespec sinceBoot{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0) {
        return std::nullopt;
    }
    return Local(now.tv_sec - sinceBoot.tv_sec);
}

} // namespace QLAGENTGUI
