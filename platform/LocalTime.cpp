#include "platform/LocalTime.h"

namespace QLPLATFORM {

std::optional<LocalTime> LocalTime::At(time_t seconds)
{
    tzset();
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return std::nullopt;
    }
    LocalTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.offsetSeconds = local.tm_gmtoff;
    return time;
}

} // namespace QLPLATFORM
