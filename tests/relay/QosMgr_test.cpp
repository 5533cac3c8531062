#include "win-common/relay/QosMgr.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tests/relay/FakeClockQos.h"
#include "win-common/settings/SettingCommon.h"

namespace {

using QLCOMMON::QosMgr;
using QLTEST::FakeClockQos;

class QosMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedBitrate = QosMgr::s_currentMaxBitrate.load();
        QosMgr::s_currentMaxBitrate = 8000; // 1000000 bytes per second
        m_qos.Reset();
    }
    void TearDown() override { QosMgr::s_currentMaxBitrate = m_savedBitrate; }

    // reads of size bytes spread over one record period of 3 seconds: all but
    // the last inside it, the last one at its end, which evaluates it.
    double RunPeriod(int reads, uint32_t size)
    {
        const int64_t start = m_qos.seconds;
        for (int i = 0; i < reads - 1; ++i) {
            m_qos.seconds = start + (3 * i) / reads;
            m_qos.AddPacketAndCalcDelay(size);
        }
        m_qos.seconds = start + 3;
        return m_qos.AddPacketAndCalcDelay(size);
    }

    FakeClockQos m_qos;

private:
    int32_t m_savedBitrate = 0;
};

TEST_F(QosMgrTest, FirstReadOnlyStartsThePeriod)
{
    EXPECT_EQ(0.0, m_qos.AddPacketAndCalcDelay(50000));
    EXPECT_EQ(0.0, m_qos.AddPacketAndCalcDelay(50000));
}

TEST_F(QosMgrTest, TwiceTheLimitIncreasesTheDelayAndSetsTheAveragePacket)
{
    // 6000000 bytes in 600 reads over 3 s: B 2000000, P 200, ratio 2.
    EXPECT_DOUBLE_EQ(5000.0, RunPeriod(600, 10000));
    // Between period ends a read is paced by the previous read's size.
    EXPECT_DOUBLE_EQ(5000.0, m_qos.AddPacketAndCalcDelay(5000));
    EXPECT_DOUBLE_EQ(2500.0, m_qos.AddPacketAndCalcDelay(10000));
    // A second period as fast again: max(1.25 x 5000, 5000).
    m_qos.AddPacketAndCalcDelay(10000);
    EXPECT_DOUBLE_EQ(6250.0, RunPeriod(597, 10000));
}

TEST_F(QosMgrTest, PeriodsBelowTheLimitClearDecreaseOrKeepTheDelay)
{
    struct Case {
        const char* name;
        int reads;       // of 10000 bytes over the 3 s period
        double expected; // delay after a first period left it at 5000
    };
    const Case cases[] = {
        {"50 % clears", 150, 0.0},
        {"90 % decreases", 270, 4500.0},
        {"98 % keeps", 294, 5000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_qos.Reset();
        ASSERT_DOUBLE_EQ(5000.0, RunPeriod(600, 10000));
        EXPECT_DOUBLE_EQ(c.expected, RunPeriod(c.reads, 10000));
    }
}

TEST_F(QosMgrTest, NoMaximumBitrateDisablesPacingAndKeepsTheState)
{
    for (int32_t bitrate : {0, -1, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(bitrate);
        m_qos.Reset();
        QosMgr::s_currentMaxBitrate = bitrate;
        EXPECT_EQ(0.0, RunPeriod(600, 10000));
        // The ended period is still waiting once a bitrate is set again.
        QosMgr::s_currentMaxBitrate = 8000;
        EXPECT_GT(m_qos.AddPacketAndCalcDelay(10000), 0.0);
    }
}

TEST_F(QosMgrTest, LargestBitrateAndHugeReadsStayFinite)
{
    QosMgr::s_currentMaxBitrate = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(0.0, RunPeriod(600, 10000));

    // Three reads of nearly 4 GiB against 1 kilobit per second: the counts pass
    // 32 bits and the delay would pass what can be slept.
    QosMgr::s_currentMaxBitrate = 1;
    m_qos.Reset();
    EXPECT_DOUBLE_EQ(static_cast<double>(std::numeric_limits<int32_t>::max()),
                     RunPeriod(3, std::numeric_limits<uint32_t>::max()));
}

TEST_F(QosMgrTest, RecordTimeUnderOneSecondCountsAsOne)
{
    QLCOMMON::SettingCommon settings;
    for (int32_t recordTime : {0, 1, 999, -5}) {
        SCOPED_TRACE(recordTime);
        settings.m_qos_record_time = recordTime;
        m_qos.Reset();
        m_qos.AddPacketAndCalcDelay(1000000);
        m_qos.seconds += 1;
        // 3000000 bytes in two reads over one second: ratio 3, packet rate 2.
        EXPECT_DOUBLE_EQ(1000000.0, m_qos.AddPacketAndCalcDelay(2000000));
    }
}

TEST_F(QosMgrTest, ThresholdsComeFromTheSettings)
{
    QLCOMMON::SettingCommon settings;
    settings.m_delay_increase_threshold = 300;
    settings.m_delay_clear_threshold = -10;
    ASSERT_DOUBLE_EQ(5000.0, RunPeriod(600, 10000));
    EXPECT_DOUBLE_EQ(15000.0, RunPeriod(600, 10000));
    // With no clear share left, a slow period only decreases.
    EXPECT_DOUBLE_EQ(1500.0, RunPeriod(30, 10000));
}

TEST_F(QosMgrTest, AverageBitrateCoversTheTimeSinceTheLastCall)
{
    m_qos.AddAverageSize(12500000);
    m_qos.seconds += 10;
    EXPECT_EQ(10000u, m_qos.GetAverageBitrate());

    // Within the same second: 0, and the bytes counted meanwhile are gone.
    m_qos.AddAverageSize(5000000);
    EXPECT_EQ(0u, m_qos.GetAverageBitrate());
    m_qos.seconds += 1;
    EXPECT_EQ(0u, m_qos.GetAverageBitrate());
}

TEST_F(QosMgrTest, AverageBitrateSurvivesAClockSetBackAndLargeCounts)
{
    m_qos.AddAverageSize(1000);
    m_qos.seconds -= 3600;
    EXPECT_EQ(0u, m_qos.GetAverageBitrate());

    for (int i = 0; i < 4; ++i) {
        m_qos.AddAverageSize(std::numeric_limits<uint32_t>::max());
    }
    m_qos.seconds += 2;
    // 4 x (2^32 - 1) bytes over 2 s, far past 32 bits before the division.
    EXPECT_EQ(68719476u, m_qos.GetAverageBitrate());
}

TEST_F(QosMgrTest, ResetStartsTheAverageAtTheResetTime)
{
    m_qos.seconds += 100;
    m_qos.Reset();
    m_qos.AddAverageSize(1000000);
    m_qos.seconds += 1;
    EXPECT_EQ(8000u, m_qos.GetAverageBitrate());
}

TEST(QosMgrClock, TimeOfDayIsTheSystemTime)
{
    QosMgr qos;
    int64_t now[2] = {-1, -1};
    const auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    qos.GetNow(now);
    EXPECT_GE(now[0], before);
    EXPECT_LE(now[0], before + 1);
    EXPECT_GE(now[1], 0);
    EXPECT_LT(now[1], 1000000);
    qos.GetTimeOfDay(nullptr);
}

} // namespace
