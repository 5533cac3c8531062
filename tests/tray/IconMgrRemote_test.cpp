// The icon window in a Remote Desktop session: it opens the probe's channel
// when it starts, asks the viewer and follows the answers at its ticks while
// the service runs; a channel that fails is opened and asked again at the next
// tick. Outside a remote session it never opens the channel.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/PipeFolder.h"
#include "tests/support/ScriptedChannelApi.h"
#include "tests/support/ScriptedWindowSystem.h"
#include "tests/support/TrayIconRig.h"

namespace {

using QLTEST::ScriptedChannel;
using QLTEST::ScriptedServiceProbe;

const std::string kRequest(4, '\0');

class IconMgrRemoteTest : public testing::Test {
protected:
    std::unique_ptr<QLAGENTGUI::IconMgr> Make(bool remote)
    {
        m_rig.session->remote = remote;
        // No service: the ticks leave the pipes alone.
        m_rig.probe->state = ScriptedServiceProbe::kStopped;
        QLAGENTGUI::IconMgrParts parts;
        parts.channels = m_channels;
        parts.windows = m_windows;
        return m_rig.Make(std::move(parts));
    }
    ScriptedChannel::Script& Script() { return *m_channels->script; }

    // The ticks that see the service running look for its pipes here.
    QLTEST::PipeFolder m_pipes;
    QLTEST::TrayIconRig m_rig;
    std::shared_ptr<QLTEST::ScriptedChannelApi> m_channels = std::make_shared<QLTEST::ScriptedChannelApi>();
    std::shared_ptr<QLTEST::ScriptedWindowSystem> m_windows = std::make_shared<QLTEST::ScriptedWindowSystem>();
};

TEST_F(IconMgrRemoteTest, InARemoteSessionAsksTheViewerAtTheStartAndReadsAtTicksWhileTheServiceRuns)
{
    Script().reads.push_back(ScriptedChannel::Message(R"({"externaldisplay":"0"})"));
    auto window = Make(true);
    EXPECT_EQ(m_channels->names, std::vector<std::string>{"ZRQL"});
    EXPECT_EQ(Script().written, kRequest);
    EXPECT_TRUE(window->Probe().Optimizer().IsRunning());

    // The service is stopped: the answer waits.
    Script().reads.push_back(ScriptedChannel::Message(R"({"externaldisplay":"1"})"));
    window->OnTimer();
    EXPECT_TRUE(window->Probe().Optimizer().IsRunning());
    m_rig.probe->state = ScriptedServiceProbe::kRunning;
    window->OnTimer();
    EXPECT_FALSE(window->Probe().Optimizer().IsRunning());
    EXPECT_EQ(m_channels->names.size(), 1U);
    EXPECT_EQ(Script().written, kRequest);
}

TEST_F(IconMgrRemoteTest, AFailedChannelIsOpenedAndAskedAgainAtTheNextTick)
{
    Script().reads.push_back(ScriptedChannel::Message(R"({"externaldisplay":"0"})"));
    auto window = Make(true);
    m_rig.probe->state = ScriptedServiceProbe::kRunning;
    // The viewer went: the read fails.
    Script().reads.push_back(std::nullopt);
    window->OnTimer();
    EXPECT_FALSE(window->Probe().IsOpen());
    EXPECT_FALSE(window->Probe().Optimizer().IsRunning());

    // It is back: a new channel, a new request, its answer.
    Script().reads.push_back(ScriptedChannel::Message(R"({"externaldisplay":"0"})"));
    window->OnTimer();
    EXPECT_TRUE(window->Probe().IsOpen());
    EXPECT_EQ(m_channels->names.size(), 2U);
    EXPECT_EQ(Script().written, kRequest + kRequest);
    EXPECT_TRUE(window->Probe().Optimizer().IsRunning());

    // While the channel cannot be opened, each tick tries again.
    m_channels->opens = false;
    Script().reads.push_back(std::nullopt);
    window->OnTimer();
    window->OnTimer();
    window->OnTimer();
    EXPECT_EQ(m_channels->names.size(), 4U);
    EXPECT_FALSE(window->Probe().IsOpen());

    // The window going closes the channel it has.
    m_channels->opens = true;
    window->OnTimer();
    ASSERT_TRUE(Script().open);
    window.reset();
    EXPECT_FALSE(Script().open);
}

TEST_F(IconMgrRemoteTest, OutsideARemoteSessionTheChannelIsNeverOpened)
{
    auto window = Make(false);
    window->OnTimer();
    m_rig.probe->state = ScriptedServiceProbe::kRunning;
    window->OnTimer();
    EXPECT_TRUE(m_channels->names.empty());
    EXPECT_FALSE(window->Probe().IsOpen());
}

} // namespace
