// What the notification icon shows of the service's states, its balloons and
// the copy of a balloon's text, the password notice and the session unlock,
// on the offscreen platform with a recording icon.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <climits>
#include <string>

#include "tests/support/TrayIconRig.h"
#include "tray/ITrayIcon.h"
#include "tray/PasswordAge.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/text/StringUtils.h"

namespace {

using QLAGENTGUI::ITrayIcon;
using QLAGENTGUI::PasswordAge;

// Times in these tests count units of 100 ns, ten million to the second. A day is then
// 864,000,000,000 units, far beyond 32 bits, so every constant is an int64_t and widens the int
// products it takes part in.
constexpr int64_t kSecond = 10000000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Builds the line that a balloon's text ends with: code 72 gives "(Reference code:72 (version))".
// The version is taken from the window, so the expected texts hold for whatever version is built.
std::wstring ReferenceLine(int code, const QLAGENTGUI::IconMgr& window)
{
    return L"(Reference code:" + std::to_wstring(code) + L" (" + window.VersionText() + L"))";
}

// Qt has a clipboard only once an application object exists, so a test makes its rig before
// calling this.
std::wstring Clipboard()
{
    return QGuiApplication::clipboard()->text().toStdWString();
}

TEST(IconMgrLook, StartsGreyWithoutToolTipAndTheVersionAsReference)
{
    QLTEST::TrayIconRig rig;
    const auto window = rig.Make();
    EXPECT_TRUE(rig.icon->shown);
    EXPECT_EQ(rig.icon->icon, ITrayIcon::kDisconnected);
    // No value means that no tooltip was ever set, which is not the same as an empty one.
    EXPECT_FALSE(rig.icon->toolTip.has_value());
    EXPECT_TRUE(rig.icon->balloons.empty());
    // The version is worked out here a second time, so that the window's text is not compared with
    // itself.
    QLCOMMON::Version version;
    version.Init();
    EXPECT_EQ(window->VersionText(), QLCOMMON::StringUtils::StringToWstring(version.ToString()));
    // Two empty strings would pass the comparison above.
    EXPECT_FALSE(window->VersionText().empty());
}

TEST(IconMgrLook, StateAndErrorFlagChooseToolTipIconAndBalloon)
{
    // shown is the result expected from ShowStatus; toolTip and icon are read only when it is
    // true. failureBalloon stands apart from it, since state 0x8005 returns false and still brings
    // a balloon.
    struct Row {
        int32_t state;
        int32_t errorFlag;
        bool shown;
        const wchar_t* toolTip;
        int icon;
        bool failureBalloon;
    };
    // Bit 0x8000 brings the failure balloon and the bits below it choose the look: 0x8001 with an
    // error looks like state 1 with an error. -1 has all bits set, so it brings the balloon while
    // its low bits, 0x7FFF, name no known state. The error flag turns the icon to kError in states
    // 0, 1 and 4, is ignored in 2 and 3, and changes the tooltip in state 1 alone.
    const Row rows[] = {
        {0, 0, true, L"telvanor Disconnected", ITrayIcon::kDisconnected, false},
        {0, 1, true, L"telvanor Disconnected", ITrayIcon::kError, false},
        {1, 0, true, L"telvanor Confirming connection to the Server...", ITrayIcon::kDisconnected, false},
        {1, 1, true, L"telvanor Failed to connect to the Server", ITrayIcon::kError, false},
        {2, 0, true, L"telvanor Connected to the Server", ITrayIcon::kConnected, false},
        {2, 1, true, L"telvanor Connected to the Server", ITrayIcon::kConnected, false},
        {3, 0, true, L"telvanor Connected from remote device", ITrayIcon::kConnected, false},
        {3, 1, true, L"telvanor Connected from remote device", ITrayIcon::kConnected, false},
        {4, 0, true, L"telvanor Disconnecting", ITrayIcon::kDisconnected, false},
        {4, 1, true, L"telvanor Disconnecting", ITrayIcon::kError, false},
        // A failure without a reference code: the low bits still choose the look.
        {0x8000, 0, true, L"telvanor Disconnected", ITrayIcon::kDisconnected, true},
        {0x8000, 1, true, L"telvanor Disconnected", ITrayIcon::kError, true},
        {0x8001, 1, true, L"telvanor Failed to connect to the Server", ITrayIcon::kError, true},
        // Unknown states change neither tooltip nor icon.
        {5, 0, false, nullptr, 0, false},
        {0x7FFF, 1, false, nullptr, 0, false},
        {0x8005, 0, false, nullptr, 0, true},
        {-1, 0, false, nullptr, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "state " << row.state << " error " << row.errorFlag);
        // A fresh rig for each row, so a balloon or tooltip left by the row before cannot count
        // for this one.
        QLTEST::TrayIconRig rig;
        const auto window = rig.Make();
        // None of the rows expects 99, so an icon left alone can be told from one set to the same
        // picture again.
        rig.icon->icon = 99;
        // Each row passes number 2911 and a text, yet the balloon expected below has code 72 and
        // fixed words: neither argument reaches it.
        EXPECT_EQ(window->ShowStatus(row.state, row.errorFlag, 2911, L"Login failed.", 0, 0), row.shown);
        if (row.shown) {
            EXPECT_EQ(rig.icon->toolTip, std::wstring(row.toolTip));
            EXPECT_EQ(rig.icon->icon, row.icon);
        } else {
            EXPECT_FALSE(rig.icon->toolTip.has_value());
            EXPECT_EQ(rig.icon->icon, 99);
        }
        if (!row.failureBalloon) {
            EXPECT_TRUE(rig.icon->balloons.empty());
            continue;
        }
        // The assertion ends the test here when there is no balloon, because back() on an empty
        // vector is undefined.
        ASSERT_EQ(rig.icon->balloons.size(), 1U);
        const auto& balloon = rig.icon->balloons.back();
        EXPECT_EQ(balloon.title, L"telvanor (Click to copy to clipboard)");
        EXPECT_EQ(balloon.text,
                  L"Stopped because connection to the telvanor server failed. \n" + ReferenceLine(72, *window));
        EXPECT_EQ(balloon.timeoutMs, 10000);
        EXPECT_EQ(window->BalloonCode(), 72);
    }
}

TEST(IconMgrLook, UpdateResultsWithoutRestartShowTheirBalloons)
{
    struct Row {
        int32_t result;
        int code;
        const wchar_t* text;
    };
    // Only 0 counts as success. Any other result tried here, positive or negative, gives code 132
    // with the same words, and the number itself is not shown.
    const Row rows[] = {{0, 102, L"You are using the latest version of telvanor client."},
                        {1, 132, L"Failed to check for telvanor client updates."},
                        {-2147024891, 132, L"Failed to check for telvanor client updates."}};
    for (const Row& row : rows) {
        QLTEST::TrayIconRig rig;
        const auto window = rig.Make();
        window->OnUpdateResult(row.result, false);
        ASSERT_EQ(rig.icon->balloons.size(), 1U);
        EXPECT_EQ(rig.icon->balloons.back().text, row.text + ReferenceLine(row.code, *window));
        // -1 means that no restart was asked for. With true as the second argument above, the flag
        // would become 1 and the program would be on its way to quit.
        EXPECT_EQ(window->RestartFlag(), -1);
        EXPECT_EQ(rig.quits, 0);
        EXPECT_TRUE(rig.icon->shown);
    }
}

TEST(IconMgrLook, BalloonClickCopiesCodeVersionAndTextWithoutTheReferenceLine)
{
    QLTEST::TrayIconRig rig;
    const auto window = rig.Make();
    // A known text to be overwritten: a click that copies nothing would leave "before" and fail
    // the next comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    rig.probe->state = QLTEST::ScriptedServiceProbe::kStopped;
    window->OnTimer();
    rig.icon->ClickBalloon();
    // The copy turns the balloon round: the code and version come first, then a line break, then
    // the text. The code here is 12, the one of the stopped service.
    EXPECT_EQ(Clipboard(),
              L"Reference code:12 (" + window->VersionText() + L")\nClient program service is not running.");

    window->ShowStatus(0x8000, 0, 0, L"", 0, 0);
    rig.icon->ClickBalloon();
    // The copied text ends with a line break because the balloon's own text has one before its
    // reference line; only that last line is cut off.
    EXPECT_EQ(Clipboard(), L"Reference code:72 (" + window->VersionText() +
                               L")\nStopped because connection to the telvanor server failed. \n");

    // The service comes up: the balloon is taken away and the copy is empty.
    rig.probe->state = QLTEST::ScriptedServiceProbe::kRunning;
    window->OnTimer();
    ASSERT_FALSE(rig.icon->balloons.empty());
    // Taking a balloon away is recorded as one more balloon, with an empty title and text, so the
    // list is not empty here.
    EXPECT_TRUE(rig.icon->balloons.back().title.empty());
    EXPECT_TRUE(rig.icon->balloons.back().text.empty());
    rig.icon->ClickBalloon();
    // A click is still answered when there is nothing to copy: the code has gone back to 0 and
    // only the first line and its line break remain.
    EXPECT_EQ(Clipboard(), L"Reference code:0 (" + window->VersionText() + L")\n");
}

TEST(IconMgrLook, ServiceStoppedAtStartGivesOneBalloonAndTheToolTip)
{
    QLTEST::TrayIconRig rig;
    // Set before the window is made, so its first tick already finds the service stopped.
    rig.probe->state = QLTEST::ScriptedServiceProbe::kStopped;
    const auto window = rig.Make();
    window->OnTimer();
    // The second tick finds the same state. Only a change to stopped may bring the balloon, or the
    // user would get one at every tick.
    window->OnTimer();
    ASSERT_EQ(rig.icon->balloons.size(), 1U) << "one balloon per stop";
    EXPECT_EQ(rig.icon->balloons[0].text, L"Client program service is not running." + ReferenceLine(12, *window));
    EXPECT_EQ(rig.icon->toolTip, L"Service is not running.");
    EXPECT_EQ(rig.icon->icon, ITrayIcon::kDisconnected);
    EXPECT_FALSE(window->StatusPipe()->IsConnected());
}

TEST(PasswordAge, DaysHoursAndMinutesLeftOrExpired)
{
    const int64_t changed = 1700000000;
    // PasswordAge::Of takes the change time in seconds and the current time in 100 ns units, both
    // counted from the same start, so at is the very moment of the change.
    const int64_t at = changed * kSecond;
    struct Row {
        const char* name;
        int32_t period;
        int64_t now;
        int balloon;
        int64_t days, hours, minutes;
    };
    // The time left is the change plus the period minus now, cut to whole minutes. In "half a
    // minute cut", 90 days less 89 days, 22 hours, 59 minutes and 30 seconds leave 1 hour and 30
    // seconds, shown as 0, 1, 0. One tick before the end still gives 162 with three zeros; at the
    // end itself it is 172. A period of 0 brings no balloon, while a negative one counts as
    // expired.
    const Row rows[] = {
        {"no period", 0, at, 0, 0, 0, 0},
        {"just changed", 90, at, 162, 90, 0, 0},
        {"half a minute cut", 90, at + 89 * kDay + 22 * kHour + 59 * kMinute + 30 * kSecond, 162, 0, 1, 0},
        {"a minute and a tick left", 1, at + kDay - kMinute - 1, 162, 0, 0, 1},
        {"a tick left", 1, at + kDay - 1, 162, 0, 0, 0},
        {"expired to the tick", 1, at + kDay, 172, 0, 0, 0},
        {"long expired", 90, at + 91 * kDay, 172, 0, 0, 0},
        {"negative period", -5, at, 172, 0, 0, 0},
        // Periods that overflow 64 bits in 100 ns units are clamped.
        {"largest period", INT32_MAX, at, 162, PasswordAge::kLongestPeriodDays, 0, 0},
        {"smallest period", INT32_MIN, at, 172, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PasswordAge age = PasswordAge::Of(row.period, static_cast<uint32_t>(changed), row.now);
        EXPECT_EQ(age.balloon, row.balloon);
        EXPECT_EQ(age.days, row.days);
        EXPECT_EQ(age.hours, row.hours);
        EXPECT_EQ(age.minutes, row.minutes);
    }
    // The change time is unsigned: the latest one is in 2106.
    const PasswordAge late = PasswordAge::Of(INT32_MAX, UINT32_MAX, at);
    EXPECT_EQ(late.balloon, 162);
    // The change lies 2,594,967,295 seconds after now, so about 30,034 days come on top of the
    // clamped period. Read as a signed number, UINT32_MAX would be -1, a time long before now, and
    // the days would fall below the limit.
    EXPECT_GT(late.days, PasswordAge::kLongestPeriodDays);
}

TEST(IconMgrLook, PasswordNoticeAfterTheStateQueryFillsTheBalloon)
{
    QLTEST::TrayIconRig rig;
    const auto window = rig.Make();
    const int32_t changed = 1700000000;
    // The same moment as in the row "half a minute cut" above: 1 hour and 30 seconds before a
    // period of 90 days ends.
    rig.now100ns = changed * kSecond + 89 * kDay + 22 * kHour + 59 * kMinute + 30 * kSecond;
    // The notice has no arguments of its own: it works from the period and change time that the
    // last ShowStatus left in the window. State 2 brings no balloon itself, so those counted below
    // are notices.
    window->ShowStatus(2, 0, 0, L"", 90, changed);
    window->ShowPasswordNotice();
    ASSERT_EQ(rig.icon->balloons.size(), 1U);
    EXPECT_EQ(rig.icon->balloons[0].text, L"Your old password will expire in 0 days, 1 hours, and 0 minutes. Please "
                                          L"update your password to continue logging in." +
                                              ReferenceLine(162, *window));
    // Two hours on, the end has passed by 59 minutes and 30 seconds. The state is not sent again,
    // so the window must work out the time left anew at each notice.
    rig.now100ns += 2 * kHour;
    window->ShowPasswordNotice();
    ASSERT_EQ(rig.icon->balloons.size(), 2U);
    EXPECT_EQ(rig.icon->balloons[1].text,
              L"Your old password is no longer valid. Please save your new password to ensure uninterrupted "
              L"login." +
                  ReferenceLine(172, *window));
    EXPECT_EQ(window->BalloonCode(), 172);
}

TEST(IconMgrLook, OnlyAnUnlockOfTheProgramsOwnSessionBringsTheNotice)
{
    struct Row {
        const char* name;
        std::string ownSession;
        int event;
        std::string session;
        bool notice;
    };
    // The event and the session must both fit. Two empty ids are equal, so the third row needs a
    // rule of its own: without a known own session, no unlock counts.
    const Row rows[] = {
        {"own unlock", "c7", QLAGENTGUI::IconMgr::kSessionUnlock, "c7", true},
        {"another session's unlock", "c7", QLAGENTGUI::IconMgr::kSessionUnlock, "c8", false},
        {"unlock without an own session", "", QLAGENTGUI::IconMgr::kSessionUnlock, "", false},
        {"own lock", "c7", 7, "c7", false},
        {"own remote connect", "c7", 3, "c7", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QLTEST::TrayIconRig rig;
        rig.session->id = row.ownSession;
        const auto window = rig.Make();
        // With a period of 90 days and the clock at the change time, a notice is due in every row.
        // Without this the rows that expect none would pass for the wrong reason.
        window->ShowStatus(2, 0, 0, L"", 90, 1700000000);
        rig.now100ns = int64_t{1700000000} * kSecond;
        window->OnWtsSessionChange(row.event, row.session);
        EXPECT_EQ(rig.icon->balloons.size(), row.notice ? 1U : 0U);
    }
}

TEST(IconMgrLook, TheTickSeesTheOwnSessionUnlockedOnce)
{
    QLTEST::TrayIconRig rig;
    rig.probe->state = QLTEST::ScriptedServiceProbe::kRunning;
    // The session starts out locked, so that the later change to unlocked is one the window has to
    // notice by itself, without a session event.
    rig.session->locked = true;
    const auto window = rig.Make();
    window->ShowStatus(2, 0, 0, L"", 90, 1700000000);
    rig.now100ns = int64_t{1700000000} * kSecond;
    window->OnTimer();
    EXPECT_TRUE(rig.icon->balloons.empty()) << "still locked";
    // No answer is neither locked nor unlocked. It must not bring the notice, and it must not make
    // the window forget the lock, or the unlock at the next tick would go unseen.
    rig.session->locked = std::nullopt;
    window->OnTimer();
    EXPECT_TRUE(rig.icon->balloons.empty()) << "logind did not answer";
    rig.session->locked = false;
    window->OnTimer();
    ASSERT_EQ(rig.icon->balloons.size(), 1U);
    EXPECT_EQ(window->BalloonCode(), 162);
    // The session is still unlocked, but only the step from locked to unlocked counts.
    window->OnTimer();
    EXPECT_EQ(rig.icon->balloons.size(), 1U) << "an unlock is told once";
}

} // namespace
