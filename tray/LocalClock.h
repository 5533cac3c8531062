#pragma once
// The system clock in the process's time zone (TZ, else /etc/localtime), and
// the boot time from CLOCK_BOOTTIME.

#include "tray/IClockSource.h"

namespace QLAGENTGUI {

class LocalClock : public IClockSource {
public:
    QLPLATFORM::LocalTime Now() const override;
    int32_t StandardBiasMinutes() const override;
    std::optional<QLPLATFORM::LocalTime> BootTime() const override;
};

} // namespace QLAGENTGUI
