#include "agent/UpdateSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using QLCOMMON::UpdateSchedule;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kDay = 86400;

TEST(UpdateScheduleTest, IntervalIsHeldWithinOneDayAndTheLargestInt32)
{
    const struct {
        int64_t given;
        int64_t used;
    } cases[] = {
        {kMin, kDay},
        {-5, kDay},
        {0, kDay},
        {3600, kDay},
        {kDay - 1, kDay},
        {kDay, kDay},
        {1209600, 1209600},
        {2147483647, 2147483647},
        {2147483648, 2147483647},
        {9999999999, 2147483647},
        {kMax, 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateSchedule::ClampInterval(c.given), c.used) << c.given;
    }
}

TEST(UpdateScheduleTest, NextCheckSaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(UpdateSchedule::NextCheck(1000, kDay), 1000 + kDay);
    EXPECT_EQ(UpdateSchedule::NextCheck(kMax - kDay, kDay), kMax);
    EXPECT_EQ(UpdateSchedule::NextCheck(kMax - 1, kDay), kMax);
    EXPECT_EQ(UpdateSchedule::NextCheck(kMax, 2147483647), kMax);
    EXPECT_EQ(UpdateSchedule::NextCheck(kMin, kDay), kMin + kDay);
}

TEST(UpdateScheduleTest, DueOnceAnIntervalPassedOrWhenTheLastCheckLiesBeyondOneIntervalAhead)
{
    const int64_t now = 1800000000;
    const struct {
        int64_t last;
        bool due;
    } cases[] = {
        {now - kDay - 1, true},
        {now - kDay, true},
        {now - kDay + 1, false},
        {now, false},
        // The clock was set back: a last check up to one interval ahead waits ...
        {now + kDay, false},
        // ... one further ahead could not come due for years.
        {now + kDay + 1, true},
        {kMax, true},
        {kMin, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateSchedule::IsDue(now, c.last, kDay), c.due) << c.last;
    }
    EXPECT_TRUE(UpdateSchedule::IsDue(kMin, kMax, kDay));
    EXPECT_FALSE(UpdateSchedule::IsDue(kMax - 1, kMax, kDay));
}

} // namespace
