// The Advanced Settings dialog: what its switches enable, when OK is enabled,
// the order of its input checks, the change test, a change saved by the
// service's own pipe servers and read back from the settings file, the
// service's refusal, and the import of the desktop's proxy settings.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "agent/SettingMgr.h"
#include "tests/support/FixedProxyImport.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/RequestClient.h"
#include "tests/support/ScriptedPipeServer.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TrayIconRig.h"
#include "tests/support/TrayServiceEnds.h"
#include "tray/ProxyErrorDlg.h"
#include "tray/SettingDetailDlg.h"
#include "tray/SettingHandlerGui.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/MsgHeader.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/text/StringUtils.h"

namespace {

using Dlg = QLAGENTGUI::SettingDetailDlg;
using QLAGENTGUI::InternetProxyValues;
using QLAGENTGUI::SettingHandlerGui;
using namespace QLCOMMON::SVC_UI_PRTCL;

// Gives null when the id belongs to another kind of control. The tests use the result without a
// check, so the id must be that of a line edit.
QLineEdit* Edit(const Dlg& dialog, int id)
{
    return qobject_cast<QLineEdit*>(dialog.Control(id));
}

// The same for the check boxes, with null for an id that is not one.
QCheckBox* Box(const Dlg& dialog, int id)
{
    return qobject_cast<QCheckBox*>(dialog.Control(id));
}

// Sets the switch as a click by the user would, with its handler.
void Switch(const Dlg& dialog, int id, bool on)
{
    // click() toggles, so it is used only when the state differs. It also does nothing on a
    // disabled box: the script, manual and authentication switches can be changed only while the
    // proxy switch is on, which is why the tests turn that one on first.
    if (Box(dialog, id)->isChecked() != on) {
        Box(dialog, id)->click();
    }
}

// Every setting of the dialog to a known value, the switches off.
void StoreDefaults(SettingHandlerGui& s)
{
    // Sets the values one by one and makes them the snapshot at the end. Tests call it again for
    // each case because an accepted change stays in the settings and would otherwise become the
    // next case's starting point.
    s.SetHttpUseProxy(false);
    s.SetHttpUseAutoProxySetup(false);
    s.SetHttpAutoConfigUri("");
    s.SetHttpUseManualProxySetup(false);
    s.SetHttpProxyHost("");
    s.SetHttpProxyPort(0);
    s.SetHttpUserProxyAuth(false);
    s.SetHttpProxyUser("");
    s.SetHttpProxyPass("");
    s.SetDisplayName("Desk 1");
    s.SetGroupName("");
    // From here on RestoreSnapshot() leads back to these defaults, which is what a refused change
    // must end with.
    s.SaveSnapshot();
}

// Frames the service's reply to a settings change as it would come over the pipe. Result 0 means
// accepted.
std::vector<uint8_t> ChangeAnswer(int32_t result)
{
    ResponseChgSettings answer;
    answer.result = result;
    return QLTEST::RequestClient::Frame(answer);
}

// A scripted service end of the request pipe.
class SettingDetailDlgTest : public testing::Test {
protected:
    // The application must exist before a dialog is made. The scripted server is a member and so
    // already there when the pipe is opened by the same name.
    void SetUp() override
    {
        QLTEST::OffscreenApplication();
        StoreDefaults(m_settings);
        ASSERT_TRUE(m_pipe->Open(L"tv_agent_gui_msg_from_ui"));
    }
    // The dialog fills its fields from m_settings when it is made, so a test stores its values
    // first and calls this afterwards.
    std::unique_ptr<Dlg> Dialog() { return std::make_unique<Dlg>(m_pipe, m_settings, m_presenter, m_import); }

    SettingHandlerGui m_settings;
    // Declared before the server and the client pipe, so the folder is there before either of them
    // and is removed after both.
    QLTEST::PipeFolder m_pipes;
    QLTEST::ScriptedPipeServer m_server{L"tv_agent_gui_msg_from_ui"};
    std::shared_ptr<QLCOMMON::NamedPipe> m_pipe =
        std::make_shared<QLCOMMON::NamedPipe>(std::chrono::milliseconds(3000));
    QLTEST::ScriptedPresenter m_presenter;
    // Stands in for the desktop's proxy settings; a test puts the values to import into it before
    // it starts the import.
    std::shared_ptr<QLTEST::FixedProxyImport> m_import = std::make_shared<QLTEST::FixedProxyImport>();
};

TEST_F(SettingDetailDlgTest, SwitchesEnableTheirFieldsInCascade)
{
    const int proxyControls[] = {Dlg::kUseScript, Dlg::kUseManual, Dlg::kUseAuth, Dlg::kImport};
    // The first four flags are the switches to set, the last three the fields expected to be
    // enabled. A field needs both the proxy switch and its own: in the first row all three inner
    // switches are on, yet no field is enabled. The account fields depend on the authentication
    // switch alone, not on the manual one.
    const struct {
        const char* what;
        bool proxy, script, manual, auth;
        bool scriptField, hostFields, accountFields;
    } cases[] = {
        {"proxy off", false, true, true, true, false, false, false},
        {"proxy on, all off", true, false, false, false, false, false, false},
        {"script", true, true, false, false, true, false, false},
        {"manual", true, false, true, false, false, true, false},
        {"authentication", true, false, false, true, false, false, true},
        {"all on", true, true, true, true, true, true, true},
    };
    // One dialog serves all rows, so each row starts from the state the one before left and also
    // tests the way back from enabled to disabled.
    auto dialog = Dialog();
    EXPECT_EQ(dialog->windowTitle(), "Advanced Settings - telvanor");
    EXPECT_EQ(qobject_cast<QGroupBox*>(dialog->Control(Dlg::kNames))->title(),
              "Display name on destination list in telvanor viewer");
    for (const auto& c : cases) {
        // The inner switches first, while the proxy is on, so that their handlers run.
        Switch(*dialog, Dlg::kUseProxy, true);
        Switch(*dialog, Dlg::kUseScript, c.script);
        Switch(*dialog, Dlg::kUseManual, c.manual);
        Switch(*dialog, Dlg::kUseAuth, c.auth);
        // Comes last because turning the proxy off disables the inner switches, whose clicks would
        // then have no effect.
        Switch(*dialog, Dlg::kUseProxy, c.proxy);
        for (int id : proxyControls) {
            EXPECT_EQ(dialog->Control(id)->isEnabled(), c.proxy) << c.what << " " << id;
        }
        EXPECT_EQ(dialog->Control(Dlg::kScript)->isEnabled(), c.scriptField) << c.what;
        EXPECT_EQ(dialog->Control(Dlg::kHost)->isEnabled(), c.hostFields) << c.what;
        EXPECT_EQ(dialog->Control(Dlg::kPort)->isEnabled(), c.hostFields) << c.what;
        EXPECT_EQ(dialog->Control(Dlg::kUser)->isEnabled(), c.accountFields) << c.what;
        EXPECT_EQ(dialog->Control(Dlg::kPass)->isEnabled(), c.accountFields) << c.what;
        // The two names have nothing to do with the proxy and stay editable in every row.
        EXPECT_TRUE(dialog->Control(Dlg::kDisplayName)->isEnabled()) << c.what;
        EXPECT_TRUE(dialog->Control(Dlg::kGroupName)->isEnabled()) << c.what;
    }
}

TEST_F(SettingDetailDlgTest, OkIsEnabledByTheCharacterRulesOfTheSwitchedOnFields)
{
    const QString umlaut = QString::fromUtf8("pr\xC3\xB6xy");
    // Only characters matter here, not whether a field is filled: "manual, empty port" still
    // enables OK, and the empty port is reported when OK is pressed. Proxy fields count only while
    // their switches are on, but the display name counts in each row. It may hold Japanese text,
    // which the proxy fields may not, though no line feed.
    const struct {
        const char* what;
        bool proxy, script, manual, auth;
        QString scriptText, host, port, user, pass, displayName;
        bool enabled;
    } cases[] = {
        {"proxy off, whatever the fields hold", false, true, true, true, umlaut, umlaut, "x", umlaut, umlaut, "PC",
         true},
        {"script not printable", true, true, false, false, umlaut, "", "", "", "", "PC", false},
        {"script printable, empty host", true, true, false, false, "http://wpad/p.pac", "", "", "", "", "PC", true},
        {"script off, not printable", true, false, false, false, umlaut, "", "", "", "", "PC", true},
        {"manual proxy", true, false, true, false, "", "proxy", "8080", "", "", "PC", true},
        {"manual, empty port", true, false, true, false, "", "proxy", "", "", "", "PC", true},
        {"manual, host not printable", true, false, true, false, "", umlaut, "8080", "", "", "PC", false},
        {"manual, port not digits", true, false, true, false, "", "proxy", "80a", "", "", "PC", false},
        {"manual with account", true, false, true, true, "", "proxy", "80", "user", "pw", "PC", true},
        {"manual, user not printable", true, false, true, true, "", "proxy", "80", umlaut, "pw", "PC", false},
        {"account only, password not printable", true, false, false, true, "", "", "", "user",
         QString::fromUtf8("\xE3\x83\x91"), "PC", false},
        {"account only, empty texts", true, false, false, true, "", "", "", "", "", "PC", true},
        // A line break or tab would split the settings file's line.
        {"tab in the host", true, false, true, false, "", "pro\txy", "80", "", "", "PC", false},
        {"line feed in the password", true, false, false, true, "", "", "", "user", "p\nw", "PC", false},
        {"line feed in the display name, proxy off", false, false, false, false, "", "", "", "", "", "P\nC", false},
        {"Japanese display name", false, false, false, false, "", "", "", "", "", QString::fromUtf8("\xE6\x9D\xB1"),
         true},
    };
    auto dialog = Dialog();
    for (const auto& c : cases) {
        Switch(*dialog, Dlg::kUseProxy, true);
        Switch(*dialog, Dlg::kUseScript, c.script);
        Switch(*dialog, Dlg::kUseManual, c.manual);
        Switch(*dialog, Dlg::kUseAuth, c.auth);
        Switch(*dialog, Dlg::kUseProxy, c.proxy);
        // setText() works on disabled fields too, so each row writes all six texts and nothing
        // from the row before can affect the result.
        Edit(*dialog, Dlg::kScript)->setText(c.scriptText);
        Edit(*dialog, Dlg::kHost)->setText(c.host);
        Edit(*dialog, Dlg::kPort)->setText(c.port);
        Edit(*dialog, Dlg::kUser)->setText(c.user);
        Edit(*dialog, Dlg::kPass)->setText(c.pass);
        Edit(*dialog, Dlg::kDisplayName)->setText(c.displayName);
        // Looked at after the last text is set, without pressing OK: the button must follow the
        // switches and texts by itself.
        EXPECT_EQ(dialog->OkButton()->isEnabled(), c.enabled) << c.what;
    }
}

TEST_F(SettingDetailDlgTest, InputChecksComeInTheirOrderAndKeepTheDialogOpen)
{
    // Several inputs are wrong at once in most rows, and the message tells which check came first.
    // With host "" and port "70000" the range message 52 appears, not 92, so the port is checked
    // before the host. An empty port gives 92 and not 52, so emptiness is checked before the
    // range. Message 0 stands for a row that passes all checks.
    const struct {
        const char* what;
        bool proxy, script, manual;
        QString scriptText, host, port;
        int message;
    } cases[] = {
        {"empty script first", true, true, true, "", "", "", 152},
        {"empty port before the range", true, false, true, "", "", "", 92},
        {"port out of range before the host", true, false, true, "", "", "70000", 52},
        {"empty host", true, false, true, "", "", "8080", 92},
        {"proxy off checks nothing", false, true, true, "", "", "", 0},
    };
    for (const auto& c : cases) {
        // The last row changes the settings, and each dialog reads them when it is made, so every
        // row starts from the defaults.
        StoreDefaults(m_settings);
        m_presenter.messages.clear();
        auto dialog = Dialog();
        Switch(*dialog, Dlg::kUseProxy, true);
        Switch(*dialog, Dlg::kUseScript, c.script);
        Switch(*dialog, Dlg::kUseManual, c.manual);
        Switch(*dialog, Dlg::kUseProxy, c.proxy);
        Edit(*dialog, Dlg::kScript)->setText(c.scriptText);
        Edit(*dialog, Dlg::kHost)->setText(c.host);
        Edit(*dialog, Dlg::kPort)->setText(c.port);
        if (c.message == 0) {
            // The answer must be waiting before OnOK(), which sends the change and does not return
            // until it has the reply or has given up.
            m_server.Script({{ChangeAnswer(0)}});
        }
        dialog->OnOK();
        if (c.message == 0) {
            EXPECT_TRUE(m_presenter.messages.empty()) << c.what;
            EXPECT_EQ(dialog->result(), Dlg::kOk) << c.what;
            continue;
        }
        // Exactly one message: the first failed check ends the attempt and the others are not
        // made.
        ASSERT_EQ(m_presenter.messages.size(), 1U) << c.what;
        EXPECT_EQ(m_presenter.messages[0].id, c.message) << c.what;
        // Messages about input carry this type, while those about a change that could not be
        // applied carry 0x2010.
        EXPECT_EQ(m_presenter.messages[0].type, 0x2000U) << c.what;
        // 0 is the result a dialog has before it is ended, so this shows that it stayed open.
        EXPECT_EQ(dialog->result(), 0) << c.what;
    }
    // Only the last case sent anything.
    EXPECT_EQ(m_server.Requests(), std::vector<uint32_t>{MSG_SETTING_MESSAGE});
    // The proxy-off case stored the disabled fields' texts as they stood.
    EXPECT_EQ(m_settings.GetHttpUseManualProxySetup(), true);
    // The proxy switch is off while the manual switch is still stored as on: turning the proxy off
    // does not reset the choices below it.
    EXPECT_EQ(m_settings.GetHttpUseProxy(), false);
}

TEST_F(SettingDetailDlgTest, OkWithoutAChangeSendsNothing)
{
    // Stored although the proxy is off. The field then shows 3128 and gives the same number back,
    // so an untouched port must not count as a change.
    m_settings.SetHttpProxyPort(3128);
    auto dialog = Dialog();
    // Changed and then put back. The test for a change compares the final texts with the stored
    // values, so an edit that was undone does not count.
    Edit(*dialog, Dlg::kDisplayName)->setText("Desk 2");
    Edit(*dialog, Dlg::kDisplayName)->setText("Desk 1");
    dialog->OnOK();
    // With nothing to apply, OK ends the dialog as Cancel would: no message, and no request to the
    // service.
    EXPECT_EQ(dialog->result(), Dlg::kCancel);
    EXPECT_TRUE(m_presenter.messages.empty());
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(SettingDetailDlgTest, RefusedChangeIsRestoredAndStillEndsWithOk)
{
    // The message is 0 when none is expected. A missing answer means that nothing is scripted and
    // the server stays silent.
    const struct {
        const char* what;
        std::optional<std::vector<uint8_t>> answer;
        int message;
    } cases[] = {
        {"accepted", ChangeAnswer(0), 0},
        {"not permitted", ChangeAnswer(RESULT_NOT_PERMITTED), 62},
        {"no answer", std::nullopt, 32},
    };
    for (const auto& c : cases) {
        StoreDefaults(m_settings);
        // Opens the pipe again if the case before closed it, so that each case fails or succeeds
        // by its own answer and not for want of a connection.
        if (!m_pipe->IsConnected()) {
            ASSERT_TRUE(m_pipe->Open(L"tv_agent_gui_msg_from_ui"));
        }
        if (c.answer) {
            m_server.Script({{*c.answer}});
        }
        m_presenter.messages.clear();
        auto dialog = Dialog();
        Edit(*dialog, Dlg::kGroupName)->setText("Floor 2");
        dialog->OnOK();
        // This dialog ends with kOk even when the service refuses. The refusal shows only in the
        // message and in the restored settings.
        EXPECT_EQ(dialog->result(), Dlg::kOk) << c.what;
        EXPECT_EQ(m_settings.GetGroupName(), c.message == 0 ? "Floor 2" : "") << c.what;
        if (c.message != 0) {
            ASSERT_EQ(m_presenter.messages.size(), 1U) << c.what;
            EXPECT_EQ(m_presenter.messages[0].id, c.message) << c.what;
            EXPECT_EQ(m_presenter.messages[0].type, 0x2010U) << c.what;
        }
        // A success becomes the snapshot that a later Cancel keeps.
        m_settings.RestoreSnapshot();
        // After an accepted change the snapshot itself holds "Floor 2", so restoring keeps it.
        // After a refusal both the settings and the snapshot hold the empty name from the
        // defaults.
        EXPECT_EQ(m_settings.GetGroupName(), c.message == 0 ? "Floor 2" : "") << c.what;
    }
}

TEST_F(SettingDetailDlgTest, NamesTheSettingsFileCannotHoldAreRefusedWithTheFailureMessage)
{
    auto dialog = Dialog();
    // "#" would begin a comment in the service's settings file.
    Edit(*dialog, Dlg::kDisplayName)->setText("Desk #1");
    // The name passes the character rules, so OK gets as far as applying it; the refusal comes
    // there, before a request is sent.
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), Dlg::kOk);
    ASSERT_EQ(m_presenter.messages.size(), 1U);
    // The same message as when the service gives no answer.
    EXPECT_EQ(m_presenter.messages[0].id, 32);
    EXPECT_EQ(m_settings.GetDisplayName(), "Desk 1");
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(SettingDetailDlgTest, StoredValuesAreShownByTheFieldRules)
{
    SettingHandlerGui& s = m_settings;
    s.SetHttpUseProxy(true);
    s.SetHttpUseManualProxySetup(true);
    s.SetHttpProxyHost("proxy.example");
    // Above 65535, the highest port number. The field shows "0" for it and not the first digits or
    // the stored number.
    s.SetHttpProxyPort(70000);
    s.SetHttpUserProxyAuth(true);
    // One character more than the 255 the field can hold. The text is left out as a whole and not
    // cut, since a cut name would look valid and could be saved. The script address below is
    // treated the same way.
    s.SetHttpProxyUser(std::string(256, 'u'));
    s.SetHttpProxyPass("pw");
    s.SetHttpAutoConfigUri(std::string(256, 'a'));
    s.SetGroupName("Floor 1");
    auto dialog = Dialog();
    EXPECT_TRUE(Box(*dialog, Dlg::kUseManual)->isChecked());
    EXPECT_EQ(Edit(*dialog, Dlg::kHost)->text(), "proxy.example");
    EXPECT_EQ(Edit(*dialog, Dlg::kPort)->text(), "0");
    // A user name too long for its field empties both account fields.
    EXPECT_EQ(Edit(*dialog, Dlg::kUser)->text(), "");
    // The stored password "pw" would fit, but it is not shown without the user name it belongs to.
    EXPECT_EQ(Edit(*dialog, Dlg::kPass)->text(), "");
    EXPECT_EQ(Edit(*dialog, Dlg::kScript)->text(), "");
    EXPECT_EQ(Edit(*dialog, Dlg::kDisplayName)->text(), "Desk 1");
    EXPECT_EQ(Edit(*dialog, Dlg::kGroupName)->text(), "Floor 1");
    // Five digits are enough for 65535 but also let 70000 through, so the range still has to be
    // checked on OK.
    EXPECT_EQ(Edit(*dialog, Dlg::kPort)->maxLength(), 5);
    EXPECT_EQ(Edit(*dialog, Dlg::kHost)->maxLength(), 255);
    EXPECT_EQ(Edit(*dialog, Dlg::kPass)->echoMode(), QLineEdit::Password);
}

// Makes one set of desktop proxy values. An empty optional stands for a value that is missing,
// which is not the same as one that is 0 or an empty text.
InternetProxyValues Values(std::optional<uint32_t> enable, std::optional<std::wstring> url,
                           std::optional<std::wstring> server)
{
    InternetProxyValues values;
    values.proxyEnable = enable;
    values.autoConfigUrl = std::move(url);
    values.proxyServer = std::move(server);
    return values;
}

TEST_F(SettingDetailDlgTest, ImportFillsTheProxyFieldsOrSaysThereIsNone)
{
    const struct {
        const char* what;
        std::optional<InternetProxyValues> values;
        bool errorDialog;
        bool script;
        QString scriptText;
        bool manual;
        QString host, port;
    } cases[] = {
        {"no ProxyEnable value: nothing", std::nullopt, false, true, "http://old/p.pac", false, "old", "1"},
        {"no proxy: the error dialog", Values(0, std::nullopt, std::nullopt), true, true, "http://old/p.pac", false,
         "old", "1"},
        {"host and port", Values(1, std::nullopt, L"10.0.0.5:8080"), false, false, "http://old/p.pac", true, "10.0.0.5",
         "8080"},
        {"host alone", Values(1, std::nullopt, L"10.0.0.5"), false, false, "http://old/p.pac", true, "10.0.0.5", "80"},
        {"script", Values(0, L"http://wpad/wpad.dat", std::nullopt), false, true, "http://wpad/wpad.dat", false, "old",
         "1"},
        {"script not printable", Values(0, L"http://w\u00e4d/p.pac", std::nullopt), false, false, "http://old/p.pac",
         false, "old", "1"},
        {"host too long", Values(1, std::nullopt, std::wstring(256, L'h') + L":80"), false, false, "http://old/p.pac",
         false, "old", "1"},
    };
    for (const auto& c : cases) {
        // Resets what the row does not set below, above all the manual switch, so that it is off
        // before each import.
        StoreDefaults(m_settings);
        SettingHandlerGui& s = m_settings;
        s.SetHttpUseProxy(true);
        s.SetHttpUseAutoProxySetup(true);
        s.SetHttpAutoConfigUri("http://old/p.pac");
        s.SetHttpProxyHost("old");
        s.SetHttpProxyPort(1);
        // Set before the import is started, which asks for the values at that time.
        m_import->values = c.values;
        m_presenter.dialogs.clear();
        auto dialog = Dialog();
        dialog->OnImportProxySettings();
        EXPECT_EQ(m_presenter.Runs<QLAGENTGUI::ProxyErrorDlg>(), c.errorDialog ? 1 : 0) << c.what;
        EXPECT_TRUE(Box(*dialog, Dlg::kUseProxy)->isChecked()) << c.what;
        EXPECT_EQ(Box(*dialog, Dlg::kUseScript)->isChecked(), c.script) << c.what;
        // The fields must follow the switches that the import changed, just as they do after a
        // click.
        EXPECT_EQ(dialog->Control(Dlg::kScript)->isEnabled(), c.script) << c.what;
        EXPECT_EQ(Edit(*dialog, Dlg::kScript)->text(), c.scriptText) << c.what;
        EXPECT_EQ(Box(*dialog, Dlg::kUseManual)->isChecked(), c.manual) << c.what;
        EXPECT_EQ(dialog->Control(Dlg::kHost)->isEnabled(), c.manual) << c.what;
        EXPECT_EQ(Edit(*dialog, Dlg::kHost)->text(), c.host) << c.what;
        EXPECT_EQ(Edit(*dialog, Dlg::kPort)->text(), c.port) << c.what;
    }
}

// The real service's pipe servers save the change to the settings file.
TEST(SettingDetailDlgServiceTest, ChangeIsSavedByTheServiceAndReadBackFromItsFile)
{
    // The service's ends must be listening before the icon window's timer runs, because that one
    // call is expected to connect the request pipe.
    QLTEST::TrayServiceEnds ends;
    ASSERT_TRUE(ends.Start());
    QLTEST::TrayIconRig rig;
    auto window = rig.Make();
    window->OnTimer();
    ASSERT_TRUE(window->RequestPipe()->IsConnected());
    // Makes the settings the window received from the service the state to return to if the change
    // is refused.
    rig.settings->SaveSnapshot();
    QLTEST::ScriptedPresenter presenter;
    Dlg dialog(window->RequestPipe(), *rig.settings, presenter, std::make_shared<QLTEST::FixedProxyImport>());
    // The proxy switch goes first: the manual switch is disabled until it is on, and a click on it
    // would be lost.
    Switch(dialog, Dlg::kUseProxy, true);
    Switch(dialog, Dlg::kUseManual, true);
    Edit(dialog, Dlg::kHost)->setText("10.0.0.5");
    Edit(dialog, Dlg::kPort)->setText("8080");
    Edit(dialog, Dlg::kDisplayName)->setText("Desk 9");
    Edit(dialog, Dlg::kGroupName)->setText("Floor 2");
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), Dlg::kOk);
    // No message means that the service's real answer was an acceptance.
    EXPECT_TRUE(presenter.messages.empty());

    // A separate settings object that reads the file itself, so the checks below cannot be met by
    // values that exist only in the tray's memory.
    QLAGENT::SettingMgr saved;
    saved.m_program_folder =
        QLCOMMON::StringUtils::StringToWstring((ends.Pipes().Scratch() / "program").string()) + L"/";
    ASSERT_EQ(saved.Load(), 2);
    EXPECT_TRUE(saved.GetHttpUseProxy());
    EXPECT_TRUE(saved.GetHttpUseManualProxySetup());
    EXPECT_EQ(saved.GetHttpProxyHost(), "10.0.0.5");
    EXPECT_EQ(saved.GetHttpProxyPort(), 8080);
    EXPECT_EQ(saved.GetDisplayName(), "Desk 9");
    EXPECT_TRUE(saved.GetUseDisplayName());
    EXPECT_EQ(saved.GetGroupName(), "Floor 2");
    // The user name has no field in this dialog. It must come through the change as it was.
    EXPECT_EQ(saved.GetName(), "bob");
}

} // namespace
