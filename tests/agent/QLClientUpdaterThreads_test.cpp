#include "agent/QLClientUpdater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "tests/support/Eventually.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/ManualUpdaterClock.h"
#include "tests/support/ScriptedHttpClient.h"
#include "tests/support/UpdateResults.h"
#include "win-common/error/WinErrors.h"

namespace {

using namespace QLCOMMON;
using QLTEST::Eventually;
using QLTEST::LogHookRecorder;

constexpr int64_t kStart = 1800000000;
constexpr int64_t kDay = 86400;
constexpr char kNewer[] = R"({"tv-agent": {"linux-x86_64": {"uri": "https://h/a.run", "ver": "3.0.0.0"}}})";

class UpdaterThreadsTest : public testing::Test {
protected:
    UpdaterThreadsTest()
    {
        m_updater.SetAppName(L"tv-agent");
        m_updater.SetPlatform(L"linux-x86_64");
        m_updater.SetCurrentVersion(L"2.1.0.20010");
        m_updater.SetAutoUpdateUri(L"https://updates.example/main.json");
        m_updater.SetAutoUpdateCheckInterval(kDay);
        m_http->SetBody(kNewer);
    }

    // Lets the periodic thread look at the clock a good many times.
    void LetItLook() { ASSERT_TRUE(m_clock->WaitForReadings(20)); }

    void StartPeriodic()
    {
        // The manager's answer: true (do not check now) while a viewer is connected.
        m_updater.StartAutoUpdate(
            [this] {
                if (m_viewers.load() == 0) {
                    return false;
                }
                ++m_refusals;
                return true;
            },
            m_periodic.Callback());
    }

    std::shared_ptr<QLTEST::ScriptedHttpClient> m_http = std::make_shared<QLTEST::ScriptedHttpClient>();
    std::shared_ptr<QLTEST::ManualUpdaterClock> m_clock = std::make_shared<QLTEST::ManualUpdaterClock>(kStart);
    std::atomic<int> m_viewers{0};
    std::atomic<int> m_refusals{0};
    QLTEST::UpdateResults m_periodic;
    QLTEST::UpdateResults m_requested;
    // Last: its threads use the members above.
    QLClientUpdater m_updater{m_http, m_clock};
};

TEST_F(UpdaterThreadsTest, FirstPeriodicCheckComesOneIntervalAfterStartAndTheNextOneIntervalLater)
{
    m_updater.SetEnableAutoUpdate(true);
    const LogHookRecorder log;
    StartPeriodic();
    // Never checked: the start counts as the last check, in memory only.
    EXPECT_EQ(m_updater.GetAutoUpdateLastCheck(), kStart);
    EXPECT_EQ(log.LinesWith({L"Initialized auto update last check time.", L"from_epoch : 1800000000"}).size(), 1u);
    m_clock->Set(kStart + kDay - 1);
    LetItLook();
    EXPECT_TRUE(m_http->Downloads().empty());

    m_clock->Set(kStart + kDay);
    ASSERT_TRUE(m_periodic.WaitFor(1));
    EXPECT_EQ(m_periodic.Outcomes()[0].first, 0u);
    EXPECT_EQ(m_periodic.Outcomes()[0].second.ver, L"3.0.0.0");
    EXPECT_EQ(m_updater.GetAutoUpdateLastCheck(), kStart + kDay);
    EXPECT_EQ(log.LinesWith({L"Checking for updates.", L"next_check_time : 1800086400"}).size(), 1u);

    m_clock->Set(kStart + 2 * kDay - 1);
    LetItLook();
    EXPECT_EQ(m_http->Downloads().size(), 1u);
    m_clock->Set(kStart + 2 * kDay);
    ASSERT_TRUE(m_periodic.WaitFor(2));
}

TEST_F(UpdaterThreadsTest, DisabledPeriodicCheckNeverChecksNorAsks)
{
    m_updater.SetAutoUpdateLastCheck(kStart - 30 * kDay);
    StartPeriodic();
    m_viewers = 1;
    LetItLook();
    EXPECT_TRUE(m_http->Downloads().empty());
    EXPECT_EQ(m_refusals.load(), 0);
    EXPECT_EQ(m_updater.GetAutoUpdateLastCheck(), kStart - 30 * kDay);
}

TEST_F(UpdaterThreadsTest, DueCheckWaitsWhileAViewerIsConnected)
{
    m_updater.SetEnableAutoUpdate(true);
    m_updater.SetAutoUpdateLastCheck(kStart - kDay);
    m_viewers = 1;
    StartPeriodic();
    ASSERT_TRUE(Eventually([this] { return m_refusals.load() >= 5; }));
    EXPECT_TRUE(m_http->Downloads().empty());
    m_viewers = 0;
    ASSERT_TRUE(m_periodic.WaitFor(1));
    EXPECT_EQ(m_http->Downloads().size(), 1u);
}

TEST_F(UpdaterThreadsTest, ClockSetBackMakesTheCheckDue)
{
    m_updater.SetEnableAutoUpdate(true);
    m_updater.SetAutoUpdateLastCheck(kStart + 365 * kDay);
    StartPeriodic();
    ASSERT_TRUE(m_periodic.WaitFor(1));
    EXPECT_EQ(m_updater.GetAutoUpdateLastCheck(), kStart);
}

TEST_F(UpdaterThreadsTest, RequestedCheckRunsWhenForcedAndOtherwiseOnlyWhenDue)
{
    const LogHookRecorder log;
    m_updater.SetAutoUpdateLastCheck(kStart - 1);
    // Not forced, not enabled: nothing to do, and nothing pending afterwards.
    EXPECT_EQ(m_updater.StartCheckForUpdates(false, m_requested.Callback()), S_OK);
    ASSERT_TRUE(log.WaitFor({L"No need to check for updates.", L"force_check : 0"}));
    ASSERT_TRUE(Eventually([this] { return m_updater.StartCheckForUpdates(true, m_requested.Callback()) == S_OK; }));
    ASSERT_TRUE(m_requested.WaitFor(1));
    EXPECT_EQ(m_requested.Outcomes()[0].first, 0u);
    EXPECT_EQ(m_requested.Outcomes()[0].second.ver, L"3.0.0.0");
    EXPECT_EQ(m_http->Downloads().size(), 1u);
    EXPECT_EQ(log.LinesWith({L"Checking for updates.", L"force_check : 1", L"EnableAutoUpdate : 0"}).size(), 1u);
}

TEST_F(UpdaterThreadsTest, SecondRequestWhileOneIsPendingStartsNothing)
{
    m_http->Hold();
    EXPECT_EQ(m_updater.StartCheckForUpdates(true, m_requested.Callback()), S_OK);
    ASSERT_TRUE(m_http->WaitForDownloads(1));
    EXPECT_EQ(m_updater.StartCheckForUpdates(true, m_requested.Callback()), S_FALSE);
    m_http->Release();
    ASSERT_TRUE(m_requested.WaitFor(1));
    // A failed check pends no longer than a good one.
    m_http->SetFailure(std::make_exception_ptr(std::runtime_error("down")));
    ASSERT_TRUE(Eventually([this] { return m_updater.StartCheckForUpdates(true, m_requested.Callback()) == S_OK; }));
    ASSERT_TRUE(m_requested.WaitFor(2));
    EXPECT_EQ(m_requested.Outcomes()[1].first, static_cast<uint32_t>(E_FAIL));
    m_http->SetBody(kNewer);
    ASSERT_TRUE(Eventually([this] { return m_updater.StartCheckForUpdates(true, m_requested.Callback()) == S_OK; }));
    ASSERT_TRUE(m_requested.WaitFor(3));
    EXPECT_EQ(m_requested.Outcomes().size(), 3u);
    EXPECT_EQ(m_http->Downloads().size(), 3u);
}

TEST_F(UpdaterThreadsTest, RequestedCheckDuringAPeriodicOneGetsAlreadyRunning)
{
    const LogHookRecorder log;
    m_updater.SetEnableAutoUpdate(true);
    m_updater.SetAutoUpdateLastCheck(kStart - kDay);
    m_http->Hold();
    StartPeriodic();
    ASSERT_TRUE(m_http->WaitForDownloads(1));
    EXPECT_EQ(m_updater.StartCheckForUpdates(true, m_requested.Callback()), S_OK);
    ASSERT_TRUE(m_requested.WaitFor(1));
    EXPECT_EQ(m_requested.Outcomes()[0].first, static_cast<uint32_t>(S_FALSE));
    EXPECT_TRUE(m_requested.Outcomes()[0].second.IsEmpty());
    EXPECT_EQ(log.LinesWith({L"Checking for updates is already running.", L"running : 1"}).size(), 1u);
    m_http->Release();
    ASSERT_TRUE(m_periodic.WaitFor(1));
    EXPECT_EQ(m_periodic.Outcomes()[0].first, 0u);
    EXPECT_EQ(m_periodic.Outcomes()[0].second.ver, L"3.0.0.0");
    EXPECT_EQ(m_http->Downloads().size(), 1u);
}

TEST_F(UpdaterThreadsTest, StopDuringEndlessDownloadsAbortsThemAndJoinsEveryThread)
{
    m_http->SetEndless(true);
    m_http->SetBody("{", 1);
    m_updater.SetEnableAutoUpdate(true);
    m_updater.SetAutoUpdateLastCheck(kStart - kDay);
    StartPeriodic();
    ASSERT_TRUE(m_http->WaitForDownloads(1));
    // The requested check finds the periodic one running.
    EXPECT_EQ(m_updater.StartCheckForUpdates(true, m_requested.Callback()), S_OK);
    ASSERT_TRUE(m_requested.WaitFor(1));

    m_updater.Stop();
    // Every result callback ran before Stop returned.
    ASSERT_EQ(m_periodic.Outcomes().size(), 1u);
    EXPECT_EQ(m_periodic.Outcomes()[0].first, static_cast<uint32_t>(E_ABORT));
    EXPECT_EQ(m_requested.Outcomes().size(), 1u);
    // A stopped updater starts nothing more.
    EXPECT_EQ(m_updater.StartCheckForUpdates(true, m_requested.Callback()), E_ABORT);
    EXPECT_EQ(m_http->Downloads().size(), 1u);
}

TEST_F(UpdaterThreadsTest, StopDuringARequestedDownloadAbortsIt)
{
    m_http->SetEndless(true);
    m_http->SetBody("{\"a\": ", 2);
    EXPECT_EQ(m_updater.StartCheckForUpdates(true, m_requested.Callback()), S_OK);
    ASSERT_TRUE(m_http->WaitForDownloads(1));
    m_updater.Stop();
    ASSERT_EQ(m_requested.Outcomes().size(), 1u);
    EXPECT_EQ(m_requested.Outcomes()[0].first, static_cast<uint32_t>(E_ABORT));
    EXPECT_TRUE(m_requested.Outcomes()[0].second.IsEmpty());
}

} // namespace
