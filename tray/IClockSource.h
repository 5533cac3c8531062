#pragma once
// The local time, the time zone and the boot time, for the diagnostics text.

#include <cstdint>
#include <optional>

#include "platform/LocalTime.h"

namespace QLAGENTGUI {

class IClockSource {
public:
    virtual ~IClockSource() = default;
    virtual QLPLATFORM::LocalTime Now() const = 0;
    // Minutes to add to the zone's standard time to get UTC, daylight saving
    // left out: -540 for Japan, -330 for India, 300 for New York.
    virtual int32_t StandardBiasMinutes() const = 0;
    // When the system started, in local time; none when it cannot be told.
    virtual std::optional<QLPLATFORM::LocalTime> BootTime() const = 0;
};

} // namespace QLAGENTGUI
