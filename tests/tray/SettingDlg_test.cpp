// The Settings dialog against the service's own pipe servers (which save the
// settings file) and against a scripted service end for the answers a real
// service gives only in trouble: when OK is enabled, what a change sends and
// what comes back, the reconnect question, and Cancel putting values back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "agent/SettingMgr.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/RequestClient.h"
#include "tests/support/ScriptedPipeServer.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TrayIconRig.h"
#include "tests/support/TrayServiceEnds.h"
#include "tests/support/WhileModal.h"
#include "tray/MessageDlg.h"
#include "tray/ReConnectDlg.h"
#include "tray/SettingDetailDlg.h"
#include "tray/SettingDlg.h"
#include "tray/SettingHandlerGui.h"
#include "tray/TrayMenu.h"
#include "win-common/error/WinErrors.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/MsgHeader.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/text/StringUtils.h"

namespace {

using QLAGENTGUI::SettingDlg;
using QLAGENTGUI::SettingHandlerGui;
using namespace QLCOMMON::SVC_UI_PRTCL;

// The type of the messages shown when a change could not be applied.
constexpr unsigned kApplyMessage = 0x2010;

// Null for an id that is not a line edit. The tests use the result unchecked, so a wrong id ends
// in a crash and not in a failed expectation.
QLineEdit* Edit(const SettingDlg& dialog, int id)
{
    return qobject_cast<QLineEdit*>(dialog.Control(id));
}

QCheckBox* Box(const SettingDlg& dialog, int id)
{
    return qobject_cast<QCheckBox*>(dialog.Control(id));
}

// Used both to make the dialogs and to build the version line expected from them, so the test does
// not depend on a certain version number.
QLCOMMON::Version TrayVersion()
{
    QLCOMMON::Version version;
    version.Init();
    return version;
}

// The tray's icon window connected to the service's own ends, with the
// service's settings loaded.
class SettingDlgTest : public testing::Test {
protected:
    // The order matters: the service's ends listen first, then one timer call of the window
    // connects to them. The name "bob" shows that the service's settings have arrived; without
    // them a dialog would open with empty values.
    void SetUp() override
    {
        ASSERT_TRUE(m_ends.Start());
        m_window = m_rig.Make();
        m_window->OnTimer();
        ASSERT_TRUE(m_window->RequestPipe()->IsConnected());
        ASSERT_EQ(m_rig.settings->GetName(), "bob");
    }

    std::unique_ptr<SettingDlg> Dialog()
    {
        // The state is passed as a function and not as a number, so the dialog can ask for the
        // current one when it needs it. It may change while the dialog is open.
        return std::make_unique<SettingDlg>(m_window->RequestPipe(), TrayVersion(), *m_rig.settings, m_presenter,
                                            [this] { return m_window->State(); });
    }

    // The service's settings file as a new start of the service reads it.
    std::unique_ptr<QLAGENT::SettingMgr> SavedSettings() const
    {
        // Reads the file with a new object on each call, so a test sees what was really written
        // and not what the tray holds in memory.
        auto saved = std::make_unique<QLAGENT::SettingMgr>();
        saved->m_program_folder =
            QLCOMMON::StringUtils::StringToWstring((m_ends.Pipes().Scratch() / "program").string()) + L"/";
        EXPECT_EQ(saved->Load(), 2);
        return saved;
    }

    // The service's ends are declared first and so are destroyed last, after the window that is
    // connected to them.
    QLTEST::TrayServiceEnds m_ends;
    QLTEST::TrayIconRig m_rig;
    std::unique_ptr<QLAGENTGUI::IconMgr> m_window;
    QLTEST::ScriptedPresenter m_presenter;
};

TEST_F(SettingDlgTest, OkIsEnabledOnlyForTwoFilledSingleLinePrintableTexts)
{
    // Both texts must be filled, unlike in the Advanced Settings dialog, where empty fields leave
    // OK enabled. A blank inside a text is allowed, as in "secret 1".
    const struct {
        const char* what;
        QString name;
        QString password;
        bool enabled;
    } cases[] = {
        {"both filled", "bob", "secret 1", true},
        {"no user name", "", "secret", false},
        {"no password", "bob", "", false},
        {"accented letter", QString::fromUtf8("b\xC3\xB6"), "secret", false},
        {"Japanese character", "bob", QString::fromUtf8("\xE3\x83\x91"), false},
        // The settings file keeps one line per value.
        {"tab in the password", "bob", "se\tcret", false},
        {"line feed in the user name", "bo\nb", "secret", false},
    };
    auto dialog = Dialog();
    for (const auto& c : cases) {
        Edit(*dialog, SettingDlg::kUserName)->setText(c.name);
        Edit(*dialog, SettingDlg::kPassword)->setText(c.password);
        EXPECT_EQ(dialog->OkButton()->isEnabled(), c.enabled) << c.what;
    }
    EXPECT_EQ(Edit(*dialog, SettingDlg::kUserName)->maxLength(), 255);
    EXPECT_EQ(Edit(*dialog, SettingDlg::kPassword)->maxLength(), 255);
    EXPECT_EQ(Edit(*dialog, SettingDlg::kPassword)->echoMode(), QLineEdit::Password);
}

TEST_F(SettingDlgTest, OpensWithTheServicesValuesAndTheVersionLine)
{
    // Two different values, so that a mix-up of the two boxes would be noticed.
    m_rig.settings->SetAutoLogin(true);
    m_rig.settings->SetEnableAutoUpdate(false);
    auto dialog = Dialog();
    EXPECT_EQ(dialog->windowTitle(), "Settings - telvanor");
    EXPECT_TRUE(Box(*dialog, SettingDlg::kAutoLogin)->isChecked());
    EXPECT_FALSE(Box(*dialog, SettingDlg::kAutoUpdate)->isChecked());
    EXPECT_EQ(Edit(*dialog, SettingDlg::kUserName)->text(), "bob");
    // The user name is filled but the service's settings hold no password here, and OK needs both.
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    const auto* version = qobject_cast<QLabel*>(dialog->Control(SettingDlg::kVersion));
    EXPECT_EQ(version->text(), QString::fromStdString("telvanor (x86) Ver" + TrayVersion().ToString()));
}

TEST_F(SettingDlgTest, ChangeIsSavedByTheServiceAndAskedToReconnectWhileConnected)
{
    // State 2 is the connected one. The window's state decides whether the reconnect question is
    // asked after a change.
    m_window->ShowStatus(2, 0, 0, L"", 0, 0);
    // Answers the question in place of a user. The cast to a reference throws if any other dialog
    // is run, so a wrong dialog cannot pass unnoticed.
    m_presenter.onRun = [](QDialog& dialog) {
        auto& reconnect = dynamic_cast<QLAGENTGUI::ReConnectDlg&>(dialog);
        reconnect.ReconnectButton()->click();
        return reconnect.result();
    };
    auto dialog = Dialog();
    // Also needed to enable OK, since the stored password is empty and a click on a disabled
    // button does nothing.
    Edit(*dialog, SettingDlg::kPassword)->setText("new secret");
    Box(*dialog, SettingDlg::kAutoUpdate)->setChecked(false);
    dialog->OkButton()->click();

    EXPECT_EQ(dialog->result(), SettingDlg::kOk);
    EXPECT_TRUE(m_presenter.messages.empty());
    EXPECT_EQ(m_presenter.Runs<QLAGENTGUI::ReConnectDlg>(), 1);
    // The reconnect goes to the service over a pipe and is counted on its side, which may happen
    // after the dialog has closed. The test therefore waits for the count.
    EXPECT_TRUE(QLTEST::Eventually([this] { return m_ends.LoginMessages(3) == 1; }));
    const auto saved = SavedSettings();
    EXPECT_EQ(saved->GetName(), "bob");
    EXPECT_EQ(saved->GetPass(), "new secret");
    EXPECT_FALSE(saved->GetEnableAutoUpdate());
}

TEST_F(SettingDlgTest, ReconnectIsAskedOnlyForAChangeThatTheRunningStateUses)
{
    // The question needs two things: a change of user name, password or automatic connection, and
    // a state of 1, 2 or 3. Automatic update alone does not lead to it even in state 2, and a new
    // password does not in states 0, 4 and 0x8000.
    const struct {
        const char* what;
        int32_t state;
        std::function<void(SettingDlg&)> edit;
        bool asked;
    } cases[] = {
        {"password while connected", 2, [](SettingDlg& d) { Edit(d, SettingDlg::kPassword)->setText("p1"); }, true},
        {"user name while connecting", 1, [](SettingDlg& d) { Edit(d, SettingDlg::kUserName)->setText("al"); }, true},
        {"automatic connection while remote", 3, [](SettingDlg& d) { Box(d, SettingDlg::kAutoLogin)->toggle(); }, true},
        {"password while disconnected", 0, [](SettingDlg& d) { Edit(d, SettingDlg::kPassword)->setText("p2"); }, false},
        {"password while disconnecting", 4, [](SettingDlg& d) { Edit(d, SettingDlg::kPassword)->setText("p3"); },
         false},
        {"password after a stop", 0x8000, [](SettingDlg& d) { Edit(d, SettingDlg::kPassword)->setText("p4"); }, false},
        {"automatic update only while connected", 2, [](SettingDlg& d) { Box(d, SettingDlg::kAutoUpdate)->toggle(); },
         false},
        {"nothing while connected", 2, [](SettingDlg&) {}, false},
    };
    // Without a stored password OK would stay disabled in the rows that do not set one, and their
    // click would do nothing.
    m_rig.settings->SetPass("p0");
    for (const auto& c : cases) {
        m_window->ShowStatus(c.state, 0, 0, L"", 0, 0);
        m_presenter.dialogs.clear();
        // Accepted changes stay in the settings from row to row. That is why each password in the
        // table is a new one: a repeated text would be no change.
        auto dialog = Dialog();
        c.edit(*dialog);
        dialog->OkButton()->click();
        EXPECT_EQ(dialog->result(), SettingDlg::kOk) << c.what;
        EXPECT_EQ(m_presenter.Runs<QLAGENTGUI::ReConnectDlg>(), c.asked ? 1 : 0) << c.what;
        EXPECT_TRUE(m_presenter.messages.empty()) << c.what;
    }
    // Every question was cancelled: no reconnect reached the service.
    EXPECT_EQ(m_ends.LoginMessages(3), 0);
}

TEST_F(SettingDlgTest, CancelPutsBackWhatTheDialogOpenedWith)
{
    auto dialog = Dialog();
    Edit(*dialog, SettingDlg::kUserName)->setText("alice");
    Edit(*dialog, SettingDlg::kPassword)->setText("pw");
    // What the Advanced Settings dialog stores without applying goes too.
    m_rig.settings->SetDisplayName("Unsent");
    // Typed texts and values stored behind the dialog's back both go: the settings return to what
    // they held when it was opened.
    dialog->reject();
    EXPECT_EQ(dialog->result(), SettingDlg::kCancel);
    EXPECT_EQ(m_rig.settings->GetName(), "bob");
    EXPECT_EQ(m_rig.settings->GetDisplayName(), "Desk 1");
}

TEST_F(SettingDlgTest, AdvancedChangesAppliedThereOutliveACancelHere)
{
    // Plays the user in the Advanced Settings dialog: a new display name and OK, which really
    // applies it through the service.
    m_presenter.onRun = [](QDialog& dialog) {
        auto& advanced = dynamic_cast<QLAGENTGUI::SettingDetailDlg&>(dialog);
        qobject_cast<QLineEdit*>(advanced.Control(QLAGENTGUI::SettingDetailDlg::kDisplayName))->setText("Desk 9");
        advanced.OnOK();
        return advanced.result();
    };
    auto dialog = Dialog();
    // Typed here but not applied, so it must be lost on Cancel while the advanced change is kept.
    Edit(*dialog, SettingDlg::kUserName)->setText("alice");
    dialog->OnAdvanced();
    // The outer dialog takes note that the advanced one changed something, though its own OK was
    // not pressed.
    EXPECT_TRUE(dialog->ChangedFlag());
    dialog->reject();
    // The service has already saved this name. If Cancel put "Desk 1" back, the tray would show
    // something other than the file holds.
    EXPECT_EQ(m_rig.settings->GetDisplayName(), "Desk 9");
    EXPECT_EQ(m_rig.settings->GetName(), "bob");
    EXPECT_EQ(SavedSettings()->GetDisplayName(), "Desk 9");
}

TEST_F(SettingDlgTest, UserNameTheSettingsFileCannotHoldIsRefusedWithTheFailureMessage)
{
    auto dialog = Dialog();
    // Reading the file would strip the blank: the name would change at the next start.
    Edit(*dialog, SettingDlg::kUserName)->setText(" bob");
    Edit(*dialog, SettingDlg::kPassword)->setText("pw");
    // The leading blank is printable and passes the rule for the button. The refusal comes only
    // when the change is applied.
    ASSERT_TRUE(dialog->OkButton()->isEnabled());
    dialog->OkButton()->click();
    // After a failed apply this dialog ends as cancelled, while the Advanced Settings dialog ends
    // with kOk.
    EXPECT_EQ(dialog->result(), SettingDlg::kCancel);
    ASSERT_EQ(m_presenter.messages.size(), 1U);
    EXPECT_EQ(m_presenter.messages[0].id, 32);
    EXPECT_EQ(m_presenter.messages[0].type, kApplyMessage);
    EXPECT_EQ(m_rig.settings->GetName(), "bob");
    // The whole change is taken back, including the password, which could have been saved by
    // itself.
    EXPECT_EQ(m_rig.settings->GetPass(), "");
    EXPECT_EQ(SavedSettings()->GetName(), "bob");
}

TEST_F(SettingDlgTest, MenuCommandOpensTheDialogThatAppliesThroughTheService)
{
    // The first function blocks in the modal dialog opened by the menu command; the second is
    // given that dialog while it is shown and must close it, or the first would not return.
    QLTEST::WhileModal<int>(
        [this] {
            m_window->OnCommand(QLAGENTGUI::TrayMenu::kSettings);
            return 0;
        },
        [](QWidget* shown) {
            auto* dialog = dynamic_cast<SettingDlg*>(shown);
            ASSERT_NE(dialog, nullptr);
            Edit(*dialog, SettingDlg::kPassword)->setText("from the menu");
            dialog->OkButton()->click();
        });
    EXPECT_EQ(SavedSettings()->GetPass(), "from the menu");
    // The window counts itself busy while a command's dialog is open, and the count must be back
    // at 0 afterwards.
    EXPECT_EQ(m_window->Busy(), 0);
}

TEST_F(SettingDlgTest, ReconnectFromTheMenuFollowsTheStateShownWhileTheDialogIsOpen)
{
    // The state changes between opening and OK in both directions. From 0 to 2 the question is
    // asked once, from 2 to 0 not at all, so the state at OK decides and not the one at opening.
    const struct {
        const char* what;
        int32_t atOpening;
        int32_t atOk;
        int questions;
    } cases[] = {
        {"connected while open", 0, 2, 1},
        {"disconnected while open", 2, 0, 0},
    };
    for (const auto& c : cases) {
        m_window->ShowStatus(c.atOpening, 0, 0, L"", 0, 0);
        int questions = 0;
        // The question is a real modal dialog of its own: answered with Cancel.
        QTimer answer;
        // Fires within the event loops of the modal dialogs and looks for the question on top. The
        // cast is null for the settings dialog, which is left to the function below.
        QObject::connect(&answer, &QTimer::timeout, [&questions] {
            if (auto* reconnect = dynamic_cast<QLAGENTGUI::ReConnectDlg*>(QApplication::activeModalWidget())) {
                ++questions;
                reconnect->CancelButton()->click();
            }
        });
        answer.start(10);
        QLTEST::WhileModal<int>(
            [this] {
                m_window->OnCommand(QLAGENTGUI::TrayMenu::kSettings);
                return 0;
            },
            [this, &c](QWidget* shown) {
                auto* dialog = dynamic_cast<SettingDlg*>(shown);
                ASSERT_NE(dialog, nullptr);
                // The row's description serves as the password. It differs between the rows, so
                // each OK carries a real change, and the file can be compared with it afterwards.
                Edit(*dialog, SettingDlg::kPassword)->setText(c.what);
                // Happens after the dialog was made and before OK, so a state remembered from the
                // opening would give the wrong number of questions.
                m_window->ShowStatus(c.atOk, 0, 0, L"", 0, 0);
                dialog->OkButton()->click();
            });
        EXPECT_EQ(questions, c.questions) << c.what;
        EXPECT_EQ(SavedSettings()->GetPass(), c.what) << c.what;
    }
    EXPECT_EQ(m_ends.LoginMessages(3), 0);
}

// The service's answers, from a scripted end of the request pipe.
class SettingDlgAnswerTest : public testing::Test {
protected:
    // This fixture does not open the pipe itself: each test decides whether and when, so that one
    // of them can leave the service out of reach.
    QLTEST::PipeFolder m_pipes;
    QLTEST::ScriptedPipeServer m_server{L"tv_agent_gui_msg_from_ui"};
    std::shared_ptr<QLCOMMON::NamedPipe> m_pipe =
        std::make_shared<QLCOMMON::NamedPipe>(std::chrono::milliseconds(3000));
    QLTEST::ScriptedPresenter m_presenter;
    SettingHandlerGui m_settings;
};

// A framed reply to a settings change with the given result, ready to be scripted.
std::vector<uint8_t> ChangeAnswer(int32_t result)
{
    ResponseChgSettings answer;
    answer.result = result;
    return QLTEST::RequestClient::Frame(answer);
}

TEST_F(SettingDlgAnswerTest, AnswersDecideBetweenKeepingAndRestoring)
{
    QLTEST::OffscreenApplication();
    // Result 0 keeps the change and any other outcome restores the old values. Two results have
    // messages of their own, 62 and 42; all the rest share 32. A refusal is still a proper reply
    // and leaves the pipe open, while a reply of another type or none at all closes it.
    const struct {
        const char* what;
        std::optional<std::vector<uint8_t>> answer;
        int message; // 0: none
        bool pipeStaysOpen;
    } cases[] = {
        {"accepted", ChangeAnswer(0), 0, true},
        {"not permitted", ChangeAnswer(RESULT_NOT_PERMITTED), 62, true},
        {"not saved", ChangeAnswer(static_cast<int32_t>(0x80040204u)), 42, true},
        {"another result", ChangeAnswer(QLCOMMON::E_FAIL), 32, true},
        {"another answer", QLTEST::RequestClient::Frame(MSG_RESPONSE_AUTHEN, 1, 0), 32, false},
        {"no answer", std::nullopt, 32, false},
    };
    for (const auto& c : cases) {
        SettingHandlerGui& settings = m_settings;
        // Put back for each case, since the accepted one leaves "new" as the password and typing
        // it again would be no change.
        settings.SetName("bob");
        settings.SetPass("old");
        // Needed after the case with the wrong kind of answer, which closes the pipe. Without it
        // the last case would fail before it had sent its request.
        if (!m_pipe->IsConnected()) {
            ASSERT_TRUE(m_pipe->Open(L"tv_agent_gui_msg_from_ui"));
        }
        if (c.answer) {
            m_server.Script({{*c.answer}});
        }
        m_presenter.messages.clear();
        // Made without a state function, so these cases deal only with the answer and not with the
        // reconnect question.
        SettingDlg dialog(m_pipe, TrayVersion(), m_settings, m_presenter);
        Edit(dialog, SettingDlg::kPassword)->setText("new");
        dialog.OkButton()->click();

        EXPECT_EQ(settings.GetPass(), c.message == 0 ? "new" : "old") << c.what;
        EXPECT_EQ(dialog.result(), c.message == 0 ? SettingDlg::kOk : SettingDlg::kCancel) << c.what;
        if (c.message == 0) {
            EXPECT_TRUE(m_presenter.messages.empty()) << c.what;
        } else {
            ASSERT_EQ(m_presenter.messages.size(), 1U) << c.what;
            EXPECT_EQ(m_presenter.messages[0].id, c.message) << c.what;
            EXPECT_EQ(m_presenter.messages[0].type, kApplyMessage) << c.what;
        }
        // Tells a refusal from a broken exchange: both restore the settings, but only the second
        // gives up the connection.
        EXPECT_EQ(m_pipe->IsConnected(), c.pipeStaysOpen) << c.what;
    }
    // Every OK sent one settings message.
    const std::vector<uint32_t> requests = m_server.Requests();
    // One request for each of the six rows. The one without an answer counts too, because its
    // request was sent before the wait for the reply failed.
    EXPECT_EQ(requests, std::vector<uint32_t>(6, MSG_SETTING_MESSAGE));
}

TEST_F(SettingDlgAnswerTest, OkWithoutAChangeStillAsksTheService)
{
    QLTEST::OffscreenApplication();
    m_settings.SetName("bob");
    m_settings.SetPass("pw");
    ASSERT_TRUE(m_pipe->Open(L"tv_agent_gui_msg_from_ui"));
    // Scripted because a request is expected even here. The Advanced Settings dialog, in contrast,
    // sends nothing when no value has changed.
    m_server.Script({{ChangeAnswer(0)}});
    SettingDlg dialog(m_pipe, TrayVersion(), m_settings, m_presenter);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), SettingDlg::kOk);
    // The dialog ends with kOk but reports no change, so the two must not be taken for the same
    // thing.
    EXPECT_FALSE(dialog.ChangedFlag());
    EXPECT_EQ(m_server.Requests(), std::vector<uint32_t>{MSG_SETTING_MESSAGE});
}

TEST_F(SettingDlgAnswerTest, ServiceNotReachedGivesTheFailureMessageAndRestores)
{
    QLTEST::OffscreenApplication();
    m_settings.SetName("bob");
    m_settings.SetPass("pw");
    // The pipe was never opened: the service is not running.
    SettingDlg dialog(m_pipe, TrayVersion(), m_settings, m_presenter);
    Edit(dialog, SettingDlg::kUserName)->setText("alice");
    dialog.OkButton()->click();
    // Handled like a refusal: the dialog ends as cancelled, the message is the same 32 as for a
    // missing answer, and "alice" is replaced by the old name.
    EXPECT_EQ(dialog.result(), SettingDlg::kCancel);
    ASSERT_EQ(m_presenter.messages.size(), 1U);
    EXPECT_EQ(m_presenter.messages[0].id, 32);
    EXPECT_EQ(m_settings.GetName(), "bob");
}

} // namespace
