// The icon window's one-second tick against the service's own pipe servers:
// a service that is stopped when the tray starts and then comes up, the states
// it posts, its notice that the settings changed, a status connection that
// drops, and the service stopping again.

#include <gtest/gtest.h>

#include "agent/BroadCastStatus.h"
#include "agent/SettingMgr.h"
#include "tests/support/Eventually.h"
#include "tests/support/TrayIconRig.h"
#include "tests/support/TrayServiceEnds.h"
#include "tray/ITrayIcon.h"
#include "tray/SettingHandlerGui.h"
#include "win-common/pipe/NamedPipe.h"

namespace {

using QLAGENTGUI::ITrayIcon;
using QLAGENTGUI::SettingHandlerGui;
using QLTEST::ScriptedServiceProbe;

class IconMgrTicksTest : public testing::Test {
protected:
    // Ticks until the condition holds after a tick.
    bool TickUntil(const std::function<bool()>& condition)
    {
        return QLTEST::Eventually([&] {
            m_window->OnTimer();
            return condition();
        });
    }
    bool BothPipesOpen() const
    {
        return m_window->RequestPipe()->IsConnected() && m_window->StatusPipe()->IsConnected();
    }

    QLTEST::TrayServiceEnds m_ends;
    QLTEST::TrayIconRig m_rig;
    std::unique_ptr<QLAGENTGUI::IconMgr> m_window;
};

TEST_F(IconMgrTicksTest, FromStoppedServiceToPostsReconnectsAndStopAgain)
{
    // Stopped at start: the first tick tells so, the next ones say nothing more.
    m_rig.probe->state = ScriptedServiceProbe::kStopped;
    m_window = m_rig.Make();
    m_window->OnTimer();
    m_window->OnTimer();
    ASSERT_EQ(m_rig.icon->balloons.size(), 1U);
    EXPECT_EQ(m_window->BalloonCode(), 12);
    EXPECT_EQ(m_rig.icon->toolTip, L"Service is not running.");
    EXPECT_FALSE(m_window->RequestPipe()->IsConnected());

    // It comes up: in one tick the balloon goes, the pipes open, the state is
    // queried and the settings are loaded.
    ASSERT_TRUE(m_ends.Start());
    m_ends.Broadcast().PostStatus(2, 0, L"", 0);
    m_rig.settings->SetDisplayName("");
    m_rig.probe->state = ScriptedServiceProbe::kRunning;
    m_window->OnTimer();
    ASSERT_EQ(m_rig.icon->balloons.size(), 2U);
    EXPECT_TRUE(m_rig.icon->balloons[1].title.empty());
    EXPECT_TRUE(m_rig.icon->balloons[1].text.empty());
    EXPECT_EQ(m_window->BalloonCode(), 0);
    EXPECT_TRUE(BothPipesOpen());
    EXPECT_EQ(m_rig.icon->toolTip, L"telvanor Connected to the Server");
    EXPECT_EQ(m_rig.icon->icon, ITrayIcon::kConnected);
    EXPECT_EQ(m_rig.settings->GetDisplayName(), "Desk 1");

    // A posted failure reaches the icon through the status pipe.
    m_ends.Broadcast().PostError(QLCOMMON::ConnectionStatus::Connecting, 2911, L"Login failed.");
    ASSERT_TRUE(TickUntil([this] { return m_rig.icon->toolTip == L"telvanor Failed to connect to the Server"; }));
    EXPECT_EQ(m_rig.icon->icon, ITrayIcon::kError);

    // The settings-changed notice is not taken: the tick that reads it closes
    // both pipes and opens them again, loading the settings anew.
    m_ends.Settings().SetDisplayName("Desk 2");
    m_ends.Broadcast().NotifySettingsChanged();
    ASSERT_TRUE(TickUntil([this] { return m_rig.settings->GetDisplayName() == "Desk 2"; }));
    EXPECT_TRUE(BothPipesOpen()) << "the pipes were not opened again in the same tick";

    // The service drops the status connection: the same.
    m_ends.Settings().SetDisplayName("Desk 3");
    m_ends.DropStatusClients();
    ASSERT_TRUE(TickUntil([this] { return m_rig.settings->GetDisplayName() == "Desk 3"; }));
    EXPECT_TRUE(BothPipesOpen());
    m_ends.Broadcast().PostStatus(3, 0, L"", 0);
    ASSERT_TRUE(TickUntil([this] { return m_rig.icon->toolTip == L"telvanor Connected from remote device"; }));
    EXPECT_EQ(m_rig.icon->balloons.size(), 2U) << "no balloon for a reconnect";

    // It stops: grey, its balloon and tooltip, both pipes closed.
    m_ends.Stop();
    m_rig.probe->state = ScriptedServiceProbe::kStopped;
    m_window->OnTimer();
    EXPECT_EQ(m_window->BalloonCode(), 12);
    EXPECT_EQ(m_rig.icon->balloons.size(), 3U);
    EXPECT_EQ(m_rig.icon->toolTip, L"Service is not running.");
    EXPECT_EQ(m_rig.icon->icon, ITrayIcon::kDisconnected);
    EXPECT_FALSE(m_window->RequestPipe()->IsConnected());
    EXPECT_FALSE(m_window->StatusPipe()->IsConnected());
}

TEST_F(IconMgrTicksTest, RunningServiceWithoutItsPipesIsTriedEveryTick)
{
    m_window = m_rig.Make();
    m_window->OnTimer();
    EXPECT_FALSE(m_window->RequestPipe()->IsConnected());
    EXPECT_TRUE(m_rig.icon->balloons.empty()) << "the service counts as running from the start";
    ASSERT_TRUE(m_ends.Start());
    m_ends.Broadcast().PostStatus(0, 0, L"", 0);
    m_window->OnTimer();
    EXPECT_TRUE(BothPipesOpen());
    EXPECT_EQ(m_rig.icon->toolTip, L"telvanor Disconnected");
}

TEST_F(IconMgrTicksTest, UnknownStateInTheQueryAnswerIsQueriedAgainNextTick)
{
    ASSERT_TRUE(m_ends.Start());
    m_ends.Broadcast().PostStatus(7, 0, L"", 0);
    m_window = m_rig.Make();
    ASSERT_TRUE(QLTEST::Eventually([this] {
        m_window->OnTimer();
        return m_window->StatusPipe()->IsConnected();
    }));
    EXPECT_FALSE(m_window->RequestPipe()->IsConnected());
    EXPECT_FALSE(m_rig.icon->toolTip.has_value());
    m_ends.Broadcast().PostStatus(2, 0, L"", 0);
    ASSERT_TRUE(TickUntil([this] { return m_window->RequestPipe()->IsConnected(); }));
    EXPECT_EQ(m_rig.icon->toolTip, L"telvanor Connected to the Server");
}

} // namespace
