#include "platform/LocalTime.h"

#include <cstdlib>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/ScopedTimeZone.h"

namespace {

using QLPLATFORM::LocalTime;

constexpr time_t kJan15 = 1705276800; // 2024-01-15 00:00:00 UTC
constexpr time_t kJul01 = 1719835200; // 2024-07-01 12:00:00 UTC

TEST(LocalTime, FieldsAndOffsetOfTheZoneInEffect)
{
    const struct {
        const char* tz;
        time_t utc;
        LocalTime local;
    } cases[] = {
        {"UTC0", 0, {1970, 1, 1, 0, 0, 0, 0}},
        {"JST-9", kJan15, {2024, 1, 15, 9, 0, 0, 9L * 3600}},
        {"IST-5:30", kJan15, {2024, 1, 15, 5, 30, 0, 5L * 3600 + 1800}},
        {"EST5EDT,M3.2.0,M11.1.0", kJan15, {2024, 1, 14, 19, 0, 0, -5L * 3600}},
        // Daylight saving: the offset of that moment, not the zone's standard one.
        {"EST5EDT,M3.2.0,M11.1.0", kJul01, {2024, 7, 1, 8, 0, 0, -4L * 3600}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kJul01 + 59, {2024, 7, 1, 14, 0, 59, 2L * 3600}},
    };
    for (const auto& c : cases) {
        const QLTEST::ScopedTimeZone zone(c.tz);
        const std::optional<LocalTime> found = LocalTime::At(c.utc);
        ASSERT_TRUE(found) << c.tz;
        const LocalTime& local = *found;
        EXPECT_EQ(c.local.year, local.year) << c.tz;
        EXPECT_EQ(c.local.month, local.month) << c.tz;
        EXPECT_EQ(c.local.day, local.day) << c.tz;
        EXPECT_EQ(c.local.hour, local.hour) << c.tz;
        EXPECT_EQ(c.local.minute, local.minute) << c.tz;
        EXPECT_EQ(c.local.second, local.second) << c.tz;
        EXPECT_EQ(c.local.offsetSeconds, local.offsetSeconds) << c.tz;
    }
}

TEST(LocalTime, AZoneChangedWhileRunningIsPickedUp)
{
    const QLTEST::ScopedTimeZone zone("UTC0");
    EXPECT_EQ(0, LocalTime::At(kJan15).value().hour);
    // Changed behind the C library's back: nothing has read the zone again.
    setenv("TZ", "JST-9", 1);
    EXPECT_EQ(9, LocalTime::At(kJan15).value().hour);
}

TEST(LocalTime, AYearBeyondTheBrokenDownFieldsIsNone)
{
    const QLTEST::ScopedTimeZone zone("UTC0");
    EXPECT_FALSE(LocalTime::At(std::numeric_limits<time_t>::max()));
    EXPECT_FALSE(LocalTime::At(std::numeric_limits<time_t>::min()));
}

} // namespace
