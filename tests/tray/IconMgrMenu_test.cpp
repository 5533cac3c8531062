// The icon's context menu: which commands may be chosen, the gate that keeps
// it shut while a dialog or the menu itself is open, its commands against the
// service's own request server, and a restart asked for while a dialog or the
// menu is open.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <array>
#include <string>
#include <vector>

#include "agent/BroadCastStatus.h"
#include "tests/support/Eventually.h"
#include "tests/support/TrayIconRig.h"
#include "tests/support/TrayServiceEnds.h"
#include "tests/support/WhileModal.h"
#include "tray/MessageDlg.h"
#include "tray/TrayMenu.h"
#include "win-common/pipe/NamedPipe.h"

namespace {

using QLAGENTGUI::IconMgr;
using QLAGENTGUI::TrayMenu;
using Flags = std::array<bool, 3>;
using Enabled = std::array<bool, 5>;

TEST(TrayMenu, WhatMayBeChosen)
{
    // The facts are, in order: whether the service can be reached, the three permission flags or
    // nothing when the query failed, the state, the error flag, and whether there is an error
    // text.
    struct Row {
        const char* name;
        TrayMenu::Facts facts;
        // Connect, Disconnect, Settings, Check for updates, Show error message.
        Enabled enabled;
    };
    const Flags all{true, true, true};
    // An empty {} expects all five commands disabled. Connect needs state 0 exactly, and 0x8000 is
    // not masked here as it is for the look, so it offers Disconnect. State -1 offers neither.
    // Show error message needs the error flag and a text, but no permission, and is left out in
    // state 3. The third flag alone brings Connect and Check for updates; the first alone brings
    // nothing, and with the second it brings Settings.
    const Row rows[] = {
        {"service unreachable", {false, all, 1, 1, true}, {}},
        {"permission query failed", {true, std::nullopt, 0, 0, false}, {}},
        {"permission query failed, error shown", {true, std::nullopt, 1, 1, true}, {0, 0, 0, 0, 1}},
        {"disconnected", {true, all, 0, 0, false}, {1, 0, 1, 1, 0}},
        {"connecting", {true, all, 1, 0, false}, {0, 1, 1, 1, 0}},
        {"connected", {true, all, 2, 0, false}, {0, 1, 1, 1, 0}},
        {"failure without reference", {true, all, 0x8000, 1, true}, {0, 1, 1, 1, 1}},
        {"no state yet", {true, all, -1, 0, false}, {0, 0, 1, 1, 0}},
        {"error with text", {true, all, 1, 1, true}, {0, 1, 1, 1, 1}},
        {"error without text", {true, all, 1, 1, false}, {0, 1, 1, 1, 0}},
        {"text without error", {true, all, 1, 0, true}, {0, 1, 1, 1, 0}},
        {"remote connected with error", {true, all, 3, 1, true}, {0, 1, 1, 1, 0}},
        {"third flag only", {true, Flags{false, false, true}, 0, 0, false}, {1, 0, 0, 1, 0}},
        {"first two flags only", {true, Flags{true, true, false}, 0, 0, false}, {0, 0, 1, 0, 0}},
        {"first flag only", {true, Flags{true, false, false}, 2, 0, false}, {0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TrayMenu::Enabled(row.facts), row.enabled);
    }
}

TEST(TrayMenu, CommandsInOrderWithSeparatorsInBothLanguages)
{
    // A QMenu is a widget and cannot be made without an application; this test has no rig.
    QLTEST::OffscreenApplication();
    // An empty label stands for a separator, whose text is empty.
    const struct {
        uint16_t language;
        std::vector<std::wstring> labels;
    } rows[] = {
        {0, {L"Connect", L"Disconnect", L"", L"Settings...", L"Check for updates...", L"", L"Show error message..."}},
        {1, {L"接続", L"切断", L"", L"設定...", L"更新をチェック...", L"", L"エラーメッセージを表示..."}},
    };
    for (const auto& row : rows) {
        // The language is one static value for the whole program, so it is put back to 0 after the
        // loop, or later tests would read Japanese texts.
        QLCOMMON::StrRes::s_uiLanguage = row.language;
        QMenu menu;
        // The flags alternate, so a flag given to the neighbouring command, for example by
        // counting a separator as one, shows at once.
        TrayMenu::Fill(menu, Enabled{true, false, true, false, true});
        std::vector<std::wstring> labels;
        std::vector<int> ids;
        std::vector<bool> enabled;
        for (QAction* action : menu.actions()) {
            labels.push_back(action->text().toStdWString());
            if (!action->isSeparator()) {
                ids.push_back(action->data().toInt());
                enabled.push_back(action->isEnabled());
            }
        }
        EXPECT_EQ(labels, row.labels);
        // Each action carries its command's number as data, and the flags go by position, so the
        // order of kCommands has to be the order in the menu.
        EXPECT_EQ(ids, std::vector<int>(TrayMenu::kCommands.begin(), TrayMenu::kCommands.end()));
        EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, false, true}));
    }
    QLCOMMON::StrRes::s_uiLanguage = 0;
}

// An icon window against the service's own servers, with a menu that the test
// answers: it records what the menu offered and chooses the command set.
class IconMgrMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so the tests may rely on a
        // started service and an open pipe.
        ASSERT_TRUE(m_ends.Start());
        // Posted before the window exists, so that it has state 0 to read. Without any state it
        // would hold -1, and the menu would not offer Connect.
        m_ends.Broadcast().PostStatus(0, 0, L"", 0);
        QLAGENTGUI::IconMgrParts parts;
        // Stands in for showing the menu. As with QMenu::exec, the action returned is the one
        // chosen, and a null pointer means that the menu was closed without a choice.
        parts.runMenu = [this](QMenu& menu) -> QAction* {
            ++m_menus;
            m_offered.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                if (!action->isSeparator()) {
                    m_offered.push_back(action->isEnabled());
                    // The command set is returned whether or not it is enabled, and 0 is used for
                    // choosing nothing.
                    if (action->data().toInt() == m_choose) {
                        chosen = action;
                    }
                }
            }
            // Runs after the offer is recorded and before the choice is returned, so for the
            // window the menu is still open.
            if (m_during_menu) {
                m_during_menu();
            }
            return chosen;
        };
        parts.openSettings = [this](const std::shared_ptr<QLCOMMON::NamedPipe>& pipe, const QLCOMMON::Version&) {
            m_settings_pipe_open = pipe->IsConnected();
            // The icon keeps its menu shut while the dialogs are open.
            m_rig.icon->RightClick();
        };
        m_window = m_rig.Make(std::move(parts));
        // The first tick opens the pipes; until then the menu would have every command disabled.
        m_window->OnTimer();
        ASSERT_TRUE(m_window->RequestPipe()->IsConnected());
    }

    // Answers the update question with button, while the menu's command runs.
    void ChooseCheckForUpdates(int button, const std::function<void()>& whileAsked = nullptr)
    {
        m_choose = TrayMenu::kCheckForUpdates;
        // The right click returns only when the question is closed, because a modal dialog runs
        // its own event loop. The second function is given the dialog inside that loop and has to
        // end it.
        QLTEST::WhileModal<int>(
            [this] {
                m_rig.icon->RightClick();
                return 0;
            },
            [button, whileAsked](QWidget* dialog) {
                auto* message = dynamic_cast<QLCOMMON::MessageDlg*>(dialog);
                ASSERT_NE(message, nullptr);
                if (whileAsked) {
                    whileAsked();
                }
                // whileAsked may have closed the dialog already, as a restart does. Then the
                // button must not be given as an answer after all.
                if (message->isVisible()) {
                    message->done(button);
                }
            });
        // Later right clicks are to open the menu without asking the question again.
        m_choose = 0;
    }

    // Members are destroyed in reverse order, so the window goes before the rig and the service's
    // ends that it works with.
    QLTEST::TrayServiceEnds m_ends;
    QLTEST::TrayIconRig m_rig;
    std::unique_ptr<IconMgr> m_window;
    int m_choose = 0;
    int m_menus = 0;
    std::vector<bool> m_offered;
    std::function<void()> m_during_menu;
    bool m_settings_pipe_open = false;
};

TEST_F(IconMgrMenuTest, MenuFollowsTheServiceAndItsAnswers)
{
    m_rig.icon->RightClick();
    EXPECT_EQ(m_menus, 1);
    // Root may write the settings file: every permission flag is set.
    EXPECT_EQ(m_offered, (std::vector<bool>{true, false, true, true, false}));

    m_ends.Broadcast().PostError(QLCOMMON::ConnectionStatus::Connecting, 2911, L"Login failed.");
    // The error crosses a pipe, so a single tick may come too early; the ticks are repeated until
    // the tooltip shows that it has arrived.
    ASSERT_TRUE(QLTEST::Eventually([this] {
        m_window->OnTimer();
        return m_rig.icon->toolTip == L"telvanor Failed to connect to the Server";
    }));
    m_rig.icon->RightClick();
    // State 1 is no longer 0, so Connect gives way to Disconnect, and the error with its text
    // enables the last command.
    EXPECT_EQ(m_offered, (std::vector<bool>{false, true, true, true, true}));

    // Without the request pipe nothing may be chosen.
    m_window->RequestPipe()->Close();
    m_rig.icon->RightClick();
    // No tick ran since the pipe was closed, so the menu looks at the pipe itself when it opens.
    // Even the error message, enabled a moment ago, is off.
    EXPECT_EQ(m_offered, (std::vector<bool>(5, false)));
}

TEST_F(IconMgrMenuTest, ConnectAndDisconnectReachTheLogin)
{
    m_choose = TrayMenu::kConnect;
    m_rig.icon->RightClick();
    // The login counts the messages it gets by number: Connect arrives as 11, Disconnect as 2.
    // They arrive on the service's side, hence the wait.
    EXPECT_TRUE(QLTEST::Eventually([this] { return m_ends.LoginMessages(11) == 1; }));
    m_choose = TrayMenu::kDisconnect;
    // Called directly, because the window still holds state 0, in which the menu has Disconnect
    // disabled.
    m_window->OnCommand(TrayMenu::kDisconnect);
    EXPECT_TRUE(QLTEST::Eventually([this] { return m_ends.LoginMessages(2) == 1; }));
    EXPECT_TRUE(m_window->RequestPipe()->IsConnected());

    // A failed request is logged, and the pipe is opened again by the tick.
    m_ends.Stop();
    m_window->OnCommand(TrayMenu::kConnect);
    // No tick ran in between: the failed request itself closed the pipe, which is what lets a
    // later tick see that it must be opened again.
    EXPECT_FALSE(m_window->RequestPipe()->IsConnected());
    EXPECT_EQ(m_ends.LoginMessages(11), 1);
}

TEST_F(IconMgrMenuTest, MenuStaysShutWhileTheMenuOrADialogIsOpen)
{
    // The click comes from inside the menu. Without the gate each menu would open the next one and
    // this would never end.
    m_during_menu = [this] { m_rig.icon->RightClick(); };
    m_rig.icon->RightClick();
    EXPECT_EQ(m_menus, 1) << "a second menu opened over the first";
    m_during_menu = nullptr;

    m_choose = TrayMenu::kSettings;
    // The second click comes from openSettings, which SetUp made to click while the dialogs count
    // as open.
    m_rig.icon->RightClick();
    EXPECT_EQ(m_menus, 2) << "a menu opened over the settings dialogs";
    EXPECT_TRUE(m_settings_pipe_open);

    ChooseCheckForUpdates(QLCOMMON::MessageDlg::kNo, [this] { m_rig.icon->RightClick(); });
    // Three is the menu that led to the question; the click made while it was open added none.
    EXPECT_EQ(m_menus, 3) << "a menu opened over the update question";
    EXPECT_EQ(m_window->Busy(), 0);
    // Nothing is chosen now. The click shows that the gate opens again once each dialog has given
    // back its count.
    m_rig.icon->RightClick();
    EXPECT_EQ(m_menus, 4);
}

TEST_F(IconMgrMenuTest, CheckForUpdatesAsksFirstAndTheResultComesAsABalloon)
{
    ChooseCheckForUpdates(QLCOMMON::MessageDlg::kNo);
    EXPECT_EQ(m_ends.UpdateChecks(), 0);

    ChooseCheckForUpdates(QLCOMMON::MessageDlg::kYes);
    ASSERT_TRUE(QLTEST::Eventually([this] {
        m_window->OnTimer();
        return m_window->BalloonCode() == 102;
    }));
    // Exactly one check also shows that the question answered with No sent nothing that arrived
    // late.
    EXPECT_EQ(m_ends.UpdateChecks(), 1);

    // The next result has another code, 132 in place of 102, so the wait below cannot be met by
    // the balloon already there.
    m_ends.SetUpdateResult(1);
    ChooseCheckForUpdates(QLCOMMON::MessageDlg::kYes);
    ASSERT_TRUE(QLTEST::Eventually([this] {
        m_window->OnTimer();
        return m_window->BalloonCode() == 132;
    }));
    EXPECT_EQ(m_window->RestartFlag(), -1);
}

TEST_F(IconMgrMenuTest, ShowErrorMessageShowsTheLastTextWithItsNumber)
{
    // The text up to the blank line becomes the dialog's title, and the number is looked for in
    // its reference field.
    m_ends.Broadcast().PostError(QLCOMMON::ConnectionStatus::Connecting, 2911,
                                 L"Login failed.\n\nThe user name or password is wrong.");
    ASSERT_TRUE(QLTEST::Eventually([this] {
        m_window->OnTimer();
        return m_rig.icon->toolTip == L"telvanor Failed to connect to the Server";
    }));
    std::wstring title;
    std::wstring reference;
    m_choose = TrayMenu::kShowErrorMessage;
    QLTEST::WhileModal<int>(
        [this] {
            m_rig.icon->RightClick();
            return 0;
        },
        [&](QWidget* dialog) {
            auto* message = dynamic_cast<QLCOMMON::MessageDlg*>(dialog);
            ASSERT_NE(message, nullptr);
            title = message->Parts().title;
            reference = message->findChild<QPlainTextEdit*>(QStringLiteral("reference"))->toPlainText().toStdWString();
            // The menu and the dialog it led to do not add up to two.
            EXPECT_EQ(m_window->Busy(), 1);
            // Without this the dialog's loop, and the right click that waits for it, would not
            // return.
            message->done(QLCOMMON::MessageDlg::kOk);
        });
    EXPECT_EQ(title, L"Login failed.");
    EXPECT_NE(reference.find(L"2911"), std::wstring::npos) << std::string(reference.begin(), reference.end());
    EXPECT_EQ(m_window->Busy(), 0);
}

TEST_F(IconMgrMenuTest, RestartWhileTheUpdateQuestionIsOpenEndsTheLoopAfterIt)
{
    // The button given is Yes, but it is never pressed: the restart closes the question first, and
    // the helper then finds the dialog no longer visible.
    ChooseCheckForUpdates(QLCOMMON::MessageDlg::kYes, [this] {
        m_ends.Broadcast().PostUpdateStatus(0, true);
        ASSERT_TRUE(QLTEST::Eventually([this] {
            m_window->OnTimer();
            return m_window->RestartFlag() == 1;
        }));
        // The flag is already 1 while the quit is held back, because the command that opened the
        // dialog is still running beneath it.
        EXPECT_EQ(m_rig.quits, 0) << "the loop ended under the open dialog";
    });
    // The dialog was closed by the restart, not answered: nothing was sent.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The quit comes through the event loop. The test runs none of its own, so it has to process
    // the events itself.
    ASSERT_TRUE(QLTEST::Eventually([this] {
        QCoreApplication::processEvents();
        return m_rig.quits == 1;
    }));
    EXPECT_FALSE(m_rig.modalAtQuit);
    EXPECT_EQ(m_ends.UpdateChecks(), 0);
    EXPECT_FALSE(m_rig.icon->shown);
    EXPECT_FALSE(m_window->RequestPipe()->IsConnected());
    EXPECT_FALSE(m_window->StatusPipe()->IsConnected());

    // The window stays whole and quiet until the program lets it go.
    const int menus = m_menus;
    // A tick normally opens a closed pipe again and a right click opens the menu; after the
    // restart neither may happen.
    m_window->OnTimer();
    m_rig.icon->RightClick();
    EXPECT_EQ(m_menus, menus);
    EXPECT_FALSE(m_window->RequestPipe()->IsConnected());
    m_window.reset();
    // Destroying the window must not ask for the quit a second time.
    EXPECT_EQ(m_rig.quits, 1);
}

TEST_F(IconMgrMenuTest, RestartWhileTheMenuIsOpenDropsTheCommandChosen)
{
    // The restart is posted before the menu opens but stays unread, as no tick runs until the one
    // made inside the menu.
    m_ends.Broadcast().PostUpdateStatus(0, true);
    // Connect is enabled in state 0 and is still returned when the menu closes, by which time the
    // window knows of the restart and has to drop it.
    m_choose = TrayMenu::kConnect;
    m_during_menu = [this] {
        ASSERT_TRUE(QLTEST::Eventually([this] {
            m_window->OnTimer();
            return m_window->RestartFlag() == 1;
        }));
    };
    m_rig.icon->RightClick();
    ASSERT_TRUE(QLTEST::Eventually([this] {
        QCoreApplication::processEvents();
        return m_rig.quits == 1;
    }));
    // Checked after the quit, when a Connect sent on closing the menu would have gone out before
    // it.
    EXPECT_EQ(m_ends.LoginMessages(11), 0);
    EXPECT_EQ(m_window->Busy(), 0);
}

} // namespace
