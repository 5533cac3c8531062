#pragma once
// A moment as the local clock shows it, in the system's time zone as it is at
// the call (a zone changed while the program runs is picked up), with the
// zone's offset in effect at that moment, daylight saving included.

#include <ctime>
#include <optional>

namespace QLPLATFORM {

class LocalTime {
public:
    int year = 0;           // for example 2024
    int month = 0;          // 1..12
    int day = 0;            // 1..31
    int hour = 0;           // 0..23
    int minute = 0;         // 0..59
    int second = 0;         // 0..60 (a leap second)
    long offsetSeconds = 0; // east of UTC

    // The local time at `seconds` since the epoch; none for a time the system
    // cannot break down.
    static std::optional<LocalTime> At(time_t seconds);
};

} // namespace QLPLATFORM
