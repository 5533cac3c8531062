// The remote-session probe against a scripted channel: the request, the
// viewer's answers as they come (whole, in pieces, several in one read, too
// long, not JSON), and what they do to the window optimiser and the channel.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/OffscreenApplication.h"
#include "tests/support/ScriptedChannelApi.h"
#include "tests/support/ScriptedWindowSystem.h"
#include "tray/ChannelFrames.h"
#include "tray/RemoteSessionProbe.h"
#include "win-common/json/Json.h"

namespace {

using QLAGENTGUI::ChannelFrames;
using QLAGENTGUI::RemoteSessionProbe;
using QLTEST::ScriptedChannel;
using Read = std::optional<std::string>;

// A tick passes this so that a check takes what has already arrived and returns at once.
constexpr std::chrono::milliseconds kNoWait{0};

// Builds one framed viewer answer. The value goes into the JSON text as it stands, so it must not
// need escaping. The extra member "other" is there to be ignored: Answer("0") carries
// {"externaldisplay":"0","other":[1,2]}.
std::string Answer(const std::string& externalDisplay)
{
    return ScriptedChannel::Message(R"({"externaldisplay":")" + externalDisplay + R"(","other":[1,2]})");
}

// The probe shares the scripted channel and window system with the test, which can so change the
// script while the probe is in use. The probe is declared last: it is built after the log capture
// and the two scripted systems, and destroyed before them.
class RemoteSessionProbeTest : public testing::Test {
protected:
    RemoteSessionProbeTest() { QLTEST::OffscreenApplication(); }

    ScriptedChannel::Script& Script() { return *m_channels->script; }
    // Opens, asks and reads the pieces queued, as the icon window does.
    void Connect(const std::vector<Read>& reads)
    {
        // Replaces the whole queue, so reads left over from an earlier connection are dropped.
        // Tick() appends instead.
        Script().reads.assign(reads.begin(), reads.end());
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(m_probe.Open());
        ASSERT_TRUE(m_probe.SendRequest());
        m_probe.CheckExternalDisplay(RemoteSessionProbe::kAnswerWait);
    }
    // One tick's read of the pieces queued.
    void Tick(const std::vector<Read>& reads)
    {
        // New pieces go behind those still queued, and the check below takes one read, so a piece
        // may only be reached by a later tick.
        Script().reads.insert(Script().reads.end(), reads.begin(), reads.end());
        m_probe.CheckExternalDisplay(kNoWait);
    }
    bool Running() const { return m_probe.Optimizer().IsRunning(); }
    std::size_t Lines(const std::string& text) const { return m_log.LinesWith({text}).size(); }

    QLTEST::LogCapture m_log;
    std::shared_ptr<QLTEST::ScriptedChannelApi> m_channels = std::make_shared<QLTEST::ScriptedChannelApi>();
    std::shared_ptr<QLTEST::ScriptedWindowSystem> m_windows = std::make_shared<QLTEST::ScriptedWindowSystem>();
    RemoteSessionProbe m_probe{m_channels, m_windows};
};

TEST_F(RemoteSessionProbeTest, AsksOnceOnItsChannelAndFollowsTheAnswers)
{
    // The answer "0" starts the optimiser and "1" stops it, as the ticks further down show.
    Connect({Answer("0")});
    EXPECT_EQ(m_channels->names, std::vector<std::string>{"ZRQL"});
    // The request is four zero bytes. The count is given to the constructor because a plain string
    // literal would end at its first zero.
    EXPECT_EQ(Script().written, std::string(4, '\0'));
    // The list holds one wait: the first check read the channel once, with the long wait.
    EXPECT_EQ(Script().waits, std::vector<std::chrono::milliseconds>{RemoteSessionProbe::kAnswerWait});
    EXPECT_TRUE(Running());
    // The line is logged when the member is there as a string, whatever its value; "1" logs the
    // same words as "0".
    EXPECT_EQ(Lines("has external display."), 1U);

    // Ticks with nothing new change nothing and never wait.
    Tick({});
    EXPECT_TRUE(Running());
    EXPECT_EQ(Script().waits.back(), kNoWait);

    Tick({Answer("1")});
    EXPECT_FALSE(Running());
    Tick({Answer("0")});
    EXPECT_TRUE(Running());
    EXPECT_TRUE(m_probe.IsOpen());
    // Still only the first four bytes after three ticks: checking for answers sends no further
    // request.
    EXPECT_EQ(Script().written, std::string(4, '\0'));
}

// One row of the answer table. The name becomes part of the test's name, so it must be unique and
// made of letters and digits. The two flags tell whether the optimiser runs and the channel is
// open after the tick.
struct AnswerCase {
    const char* name;
    std::vector<Read> reads; // after the first answer "0"
    bool running;
    bool open;
    const char* logged;
};

class RemoteSessionAnswers : public RemoteSessionProbeTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(RemoteSessionAnswers, ChangeTheOptimiserAndChannelAsTheySay)
{
    const AnswerCase& c = GetParam();
    Connect({Answer("0")});
    // The optimiser must be running before the tick, or a row that expects it stopped would pass
    // without the answer having done anything.
    ASSERT_TRUE(Running());
    Tick(c.reads);
    EXPECT_EQ(Running(), c.running);
    EXPECT_EQ(m_probe.IsOpen(), c.open);
    // The probe's own view and the channel's side must agree: a probe that only forgot its channel
    // would leave the script's end open.
    EXPECT_EQ(Script().open, c.open);
    // At least one line, not exactly one, because the first answer "0" has already logged "has
    // external display."
    EXPECT_GE(Lines(c.logged), 1U) << c.logged;
}

const std::string kOne = Answer("1");
const std::string kZero = Answer("0");

// Two rows depend on sizes. In atTheCap the JSON text is 23 characters long, so kMaxText - 23
// trailing blanks, which JSON allows, make exactly kMaxText and the answer is accepted. In
// overTheCap only the first 100 bytes of the message arrive, so the refusal must come from the
// announced length, before the text is complete. A missing member or a value that is not a string
// leaves the optimiser and channel alone, while text that is not a JSON object closes the channel
// and stops the optimiser.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteSessionAnswers,
    testing::Values(
        AnswerCase{"external", {kOne}, false, true, "has external display."},
        AnswerCase{"otherValue", {Answer("2")}, true, true, "has external display."},
        AnswerCase{"missingMember",
                   {ScriptedChannel::Message(R"({"display":"1"})")},
                   true,
                   true,
                   "dont have external display"},
        AnswerCase{"numberValue",
                   {ScriptedChannel::Message(R"({"externaldisplay":1})")},
                   true,
                   true,
                   "dont have external display"},
        // Both answers of one read are handled, in order.
        AnswerCase{"twoInOneRead", {kOne + kZero}, true, true, "has external display."},
        AnswerCase{"twoInOneReadLastOne", {kZero + kOne}, false, true, "has external display."},
        // An answer larger than one read is joined before it is parsed.
        AnswerCase{"largerThanARead",
                   {ScriptedChannel::Message(R"({"pad":")" + std::string(3000, 'x') + R"(","externaldisplay":"1"})")},
                   false,
                   true,
                   "has external display."},
        AnswerCase{
            "atTheCap",
            {ScriptedChannel::Message(R"({"externaldisplay":"1"})" + std::string(ChannelFrames::kMaxText - 23, ' '))},
            false,
            true,
            "has external display."},
        AnswerCase{"overTheCap",
                   {ScriptedChannel::Message(std::string(ChannelFrames::kMaxText + 1, ' ')).substr(0, 100)},
                   false,
                   false,
                   "answer too long."},
        AnswerCase{"notJson", {ScriptedChannel::Message("externaldisplay=1")}, false, false, "json parse faild."},
        AnswerCase{"jsonNotAnObject", {ScriptedChannel::Message(R"(["1"])")}, false, false, "json parse faild."},
        AnswerCase{"emptyMessage", {ScriptedChannel::Message("")}, false, false, "json parse faild."},
        AnswerCase{"readFails", {std::nullopt}, false, false, "WTSVirtualChannelRead faild."}),
    [](const testing::TestParamInfo<AnswerCase>& param) { return std::string(param.param.name); });

TEST_F(RemoteSessionProbeTest, KeepsAPartAnswerAndTheBytesBeyondOneForTheNextRead)
{
    Connect({});
    // The head and half of the text: nothing yet.
    Tick({kZero.substr(0, 10)});
    EXPECT_FALSE(Running());
    EXPECT_EQ(Lines("has external display."), 0U);
    // The rest, with the first bytes of the next answer.
    Tick({kZero.substr(10) + kOne.substr(0, 3)});
    EXPECT_TRUE(Running());
    // The three bytes kept from the previous tick and these make one whole "1" answer. Had they
    // been dropped, this piece would begin in the middle of a message.
    Tick({kOne.substr(3)});
    EXPECT_FALSE(Running());
    EXPECT_EQ(Lines("has external display."), 2U);
    EXPECT_TRUE(m_probe.IsOpen());
}

TEST_F(RemoteSessionProbeTest, OneCheckReadsOnceHowManyAnswersItHolds)
{
    Connect({});
    std::string three;
    for (int i = 0; i < 3; ++i) {
        three += kZero;
    }
    // Queued as two reads: one check takes only the first read.
    Tick({three, kOne});
    // All three whole answers of the first read were handled in one check, while the "1" in the
    // second read stays queued.
    EXPECT_EQ(Lines("has external display."), 3U);
    EXPECT_TRUE(Running());
    // Queues nothing new; this check takes the read left over from the tick before, and its "1"
    // stops the optimiser.
    Tick({});
    EXPECT_FALSE(Running());
}

TEST_F(RemoteSessionProbeTest, AClosedChannelReadsNothingMoreUntilOpenedAgain)
{
    // The first piece is no JSON and closes the channel during the check, with the good answer "0"
    // still queued behind it.
    Connect({ScriptedChannel::Message("not json"), kZero});
    EXPECT_FALSE(m_probe.IsOpen());
    EXPECT_FALSE(Running());
    QLCOMMON::Json answer;
    EXPECT_FALSE(m_probe.ReadMessage(&answer, kNoWait));
    m_probe.CheckExternalDisplay(kNoWait);
    EXPECT_FALSE(Running());
    EXPECT_FALSE(m_probe.SendRequest());
    EXPECT_EQ(Script().reads.size(), 1U) << "the later answer was read";

    // Bytes of the closed channel are not mixed with the next one's.
    Script().reads.clear();
    Connect({kOne.substr(0, 6)});
    Script().reads.clear();
    // Opening again must drop the six bytes kept from the connection before. If they stayed, the
    // "0" that follows would be joined to them and could not be parsed as an answer.
    ASSERT_TRUE(m_probe.Open());
    Tick({kZero});
    EXPECT_TRUE(Running());
}

TEST_F(RemoteSessionProbeTest, AFailedWriteClosesTheChannelAndStopsTheOptimiser)
{
    Connect({kZero});
    ASSERT_TRUE(Running());
    Script().writeFails = true;
    // The failing request itself closes the channel and stops the optimiser; no further check is
    // needed for it.
    EXPECT_FALSE(m_probe.SendRequest());
    EXPECT_FALSE(m_probe.IsOpen());
    EXPECT_FALSE(Script().open);
    EXPECT_FALSE(Running());
    EXPECT_EQ(Lines("WTSVirtualChannelWrite faild."), 1U);
}

TEST_F(RemoteSessionProbeTest, AnOpenThatKeepsFailingIsLoggedOnceUntilOneWorks)
{
    m_channels->opens = false;
    EXPECT_FALSE(m_probe.Open());
    EXPECT_FALSE(m_probe.Open());
    EXPECT_FALSE(m_probe.SendRequest());
    EXPECT_EQ(Lines("WTSVirtualChannelOpen faild."), 1U);
    m_channels->opens = true;
    // A successful open ends the run of failures, so the next failure is logged again and the
    // count goes from 1 to 2.
    EXPECT_TRUE(m_probe.Open());
    m_channels->opens = false;
    EXPECT_FALSE(m_probe.Open());
    EXPECT_EQ(Lines("WTSVirtualChannelOpen faild."), 2U);

    // A probe without a channel interface must refuse to open and to read instead of using the
    // null pointer.
    RemoteSessionProbe without(nullptr, m_windows);
    EXPECT_FALSE(without.Open());
    QLCOMMON::Json answer;
    EXPECT_FALSE(without.ReadMessage(&answer, kNoWait));
}

TEST_F(RemoteSessionProbeTest, GoingAwayClosesTheChannelAndStopsTheOptimiser)
{
    // A probe of its own, so that it can be destroyed within the test and its effects looked at
    // afterwards. The fixture's probe is not opened here, so the script's open state belongs to
    // this one.
    auto probe = std::make_unique<RemoteSessionProbe>(m_channels, m_windows);
    Script().reads.push_back(kZero);
    ASSERT_TRUE(probe->Open());
    probe->CheckExternalDisplay(kNoWait);
    ASSERT_TRUE(probe->Optimizer().IsRunning());
    probe.reset();
    EXPECT_FALSE(Script().open);
    EXPECT_EQ(Lines("Window optimize stop."), 1U);
}

TEST_F(RemoteSessionProbeTest, ReadMessageWantsATarget)
{
    Connect({});
    Script().reads.push_back(kZero);
    // A null target is refused before the channel is read: the queued answer is still there and
    // the next call, with a target, gets it.
    EXPECT_FALSE(m_probe.ReadMessage(nullptr, kNoWait));
    EXPECT_EQ(Script().reads.size(), 1U);
    QLCOMMON::Json answer;
    ASSERT_TRUE(m_probe.ReadMessage(&answer, kNoWait));
    std::string value;
    EXPECT_TRUE(answer.GetNamedValue(L"externaldisplay", &value));
    EXPECT_EQ(value, "0");
}

} // namespace
