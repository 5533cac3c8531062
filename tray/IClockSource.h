#pragma once
// The local time, the time zone and the boot time, for the diagnostics text.

#include <cstdint>
#include <optional>

namespace QLAGENTGUI {

struct LocalTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int32_t utcOffsetSeconds = 0; // east of UTC, daylight saving included
};

class IClockSource {
public:
    virtual ~IClockSource() = default;
    virtual LocalTime Now() const = 0;
    // Minutes to add to the zone's standard time to get UTC, daylight saving
    // left out: -540 for Japan, -330 for India, 300 for New York.
    virtual int32_t StandardBiasMinutes() const = 0;
    // When the system started, in local time; none when it cannot be told.
    virtual std::optional<LocalTime> BootTime() const = 0;
};

} // namespace QLAGENTGUI
