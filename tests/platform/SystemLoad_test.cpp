#include "platform/SystemLoad.h"

#include <time.h>

#include <gtest/gtest.h>

#include "tests/support/HostTree.h"

namespace {

using QLPLATFORM::SystemLoad;
using QLTEST::HostTree;

class SystemLoadTest : public ::testing::Test {
protected:
    SystemLoad Load() const { return SystemLoad(m_tree.Roots().proc); }

    HostTree m_tree;
};

TEST_F(SystemLoadTest, CpuTimesCountIdleAndWaitingAsNotBusy)
{
    // user nice system idle iowait irq softirq steal guest guest_nice: guest
    // time is inside user time and is not counted twice.
    m_tree.Write("proc/stat", "cpu  100 20 30 800 50 5 5 10 40 4\ncpu0 1 2 3 4 5 6 7 8 9 10\nintr 1 2 3\n");
    SystemLoad::CpuTimes times;
    ASSERT_TRUE(Load().ReadCpuTimes(times));
    EXPECT_EQ(1020u, times.total);
    EXPECT_EQ(170u, times.busy);

    // An old kernel's four columns.
    m_tree.Write("proc/stat", "cpu 10 0 10 80\n");
    ASSERT_TRUE(Load().ReadCpuTimes(times));
    EXPECT_EQ(100u, times.total);
    EXPECT_EQ(20u, times.busy);
}

TEST_F(SystemLoadTest, UnreadableCpuLineLeavesTheTimesAlone)
{
    for (const char* text : {"", "cpu0 1 2 3 4\n", "cpu 1 2 x 4\n", "cpu 1 2\n", "cpu -1 2 3 4\n",
                             "cpu 99999999999999999999999 1 1 1\n"}) {
        SCOPED_TRACE(text);
        m_tree.Write("proc/stat", text);
        SystemLoad::CpuTimes times{7, 9};
        EXPECT_FALSE(Load().ReadCpuTimes(times));
        EXPECT_EQ(7u, times.busy);
        EXPECT_EQ(9u, times.total);
    }
    SystemLoad::CpuTimes times;
    EXPECT_FALSE(SystemLoad("/nonexistent").ReadCpuTimes(times));
}

TEST(SystemLoadUtility, IsTheBusyShareOfTheTimeBetweenTwoReadings)
{
    float percent = -1;
    ASSERT_TRUE(SystemLoad::Utility({100, 1000}, {175, 1100}, percent));
    EXPECT_FLOAT_EQ(75.0f, percent);

    // No time passed, or counters that went back: no value, the last one stays.
    percent = 42;
    EXPECT_FALSE(SystemLoad::Utility({100, 1000}, {100, 1000}, percent));
    EXPECT_FALSE(SystemLoad::Utility({100, 1000}, {90, 1100}, percent));
    EXPECT_FALSE(SystemLoad::Utility({100, 1000}, {100, 900}, percent));
    EXPECT_EQ(42.0f, percent);
}

TEST_F(SystemLoadTest, MemoryLoadIsTheShareNotAvailable)
{
    struct Case {
        const char* meminfo;
        bool read;
        float percent;
    };
    const Case cases[] = {
        {"MemTotal:       16000000 kB\nMemFree:  1000000 kB\nMemAvailable:   4000000 kB\n", true, 75},
        // Without an estimate: free memory, buffers and the page cache.
        {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", true, 60},
        {"MemTotal: 1000 kB\nMemAvailable: 1000 kB\n", true, 0},
        // More available than there is: nothing in use rather than a wrap.
        {"MemTotal: 1000 kB\nMemAvailable: 5000 kB\n", true, 0},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", false, 0},
        {"MemAvailable: 10 kB\n", false, 0},
        {"MemTotal: lots\nMemAvailable: 10 kB\n", false, 0},
        {"MemTotal: 1000 kB\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meminfo);
        m_tree.Write("proc/meminfo", c.meminfo);
        float percent = -1;
        EXPECT_EQ(c.read, Load().MemoryLoad(percent));
        EXPECT_EQ(c.read ? c.percent : -1.0f, percent);
    }
}

TEST_F(SystemLoadTest, WirelessQualityIsTheBestLinkInPercent)
{
    const std::string heading = "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
                                " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";
    struct Case {
        const char* rows;
        float percent;
    };
    const Case cases[] = {
        {"", 0},
        {" wlan0: 0000   49.  -61.  -256        0      0      0      0      0        0\n", 70},
        // Two links: the better one; an interface without a link does not count.
        {" wlan0: 0000   49.  -61.  -256  0 0 0 0 0 0\n wlan1: 0000   59.5  -50.  -256  0 0 0 0 0 0\n"
         " wlan2: 0000    0.  -20.  -256  0 0 0 0 0 0\n",
         85},
        // A quality beyond the scale is full strength; garbage is no link.
        {" wlan0: 0000   90.  -30.  -256  0 0 0 0 0 0\n", 100},
        {" wlan0: 0000   good  -30.\nbroken line\n wlan1:\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        m_tree.Write("proc/net/wireless", heading + c.rows);
        EXPECT_FLOAT_EQ(c.percent, Load().WirelessQuality());
    }
    EXPECT_EQ(0.0f, SystemLoad("/nonexistent").WirelessQuality());
}

TEST(SystemLoadUpTime, IsTheBootClockInMilliseconds)
{
    timespec before{};
    clock_gettime(CLOCK_BOOTTIME, &before);
    const uint64_t upTime = SystemLoad::UpTimeMs();
    timespec after{};
    clock_gettime(CLOCK_BOOTTIME, &after);
    // clock_gettime gives a time since boot: both fields are never negative.
    const auto milliseconds = [](const timespec& t) {
        return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
    };
    EXPECT_GE(upTime, milliseconds(before));
    EXPECT_LE(upTime, milliseconds(after));
}

TEST(SystemLoadCurrent, CanBeReplacedAndDefaultsToTheRunningSystem)
{
    const auto running = SystemLoad::Current();
    SystemLoad::CpuTimes times;
    EXPECT_TRUE(running->ReadCpuTimes(times));
    EXPECT_GT(times.total, 0u);

    const auto fixture = std::make_shared<const SystemLoad>("/nonexistent");
    SystemLoad::SetCurrent(fixture);
    EXPECT_EQ(fixture, SystemLoad::Current());
    SystemLoad::SetCurrent(nullptr);
    EXPECT_NE(fixture, SystemLoad::Current());
}

} // namespace
