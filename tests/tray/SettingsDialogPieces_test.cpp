// The pieces the settings dialogs share: the reconnect question against the
// service's own request server, the proxy-import error, the logo by the
// screen's scale, the fields' character rules, and labels that never read
// their text as markup.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "tests/support/Eventually.h"
#include "tests/support/OffscreenApplication.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TrayIconRig.h"
#include "tests/support/TrayServiceEnds.h"
#include "tray/DialogLogo.h"
#include "tray/FieldText.h"
#include "tray/IsPrintableText.h"
#include "tray/ProxyErrorDlg.h"
#include "tray/ReConnectDlg.h"
#include "tray/SettingDetailDlg.h"
#include "tray/SettingDlg.h"
#include "tray/SettingHandlerGui.h"
#include "win-common/messages/StrRes.h"
#include "win-common/pipe/NamedPipe.h"

namespace {

using QLAGENTGUI::DialogLogo;
using QLAGENTGUI::ReConnectDlg;

// Drives the settings dialogs without a user: it clicks or rejects them and checks results,
// captions, logo sizes and label formats, then tries the text rules on plain strings. The
// reconnect fixture starts the service end first and then runs one tick of the tray window, whose
// request pipe is handed to the dialogs, so what they send can be counted on the service side.
// Tests outside the fixture that build widgets call OffscreenApplication first, as Qt needs an
// application object before a widget. The language is a static shared by the tests, so those that
// change it end with 0.
class ReConnectDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_ends.Start());
        m_window = m_rig.Make();
        m_window->OnTimer();
        ASSERT_TRUE(m_window->RequestPipe()->IsConnected());
    }

    // Members go in reverse order, so the window is destroyed while the rig and the service ends
    // still exist.
    QLTEST::TrayServiceEnds m_ends;
    QLTEST::TrayIconRig m_rig;
    std::unique_ptr<QLAGENTGUI::IconMgr> m_window;
};

TEST_F(ReConnectDlgTest, ReconnectAsksTheServiceToLogInAgain)
{
    ReConnectDlg dialog(m_window->RequestPipe());
    EXPECT_EQ(dialog.windowTitle(), "Reconnect - telvanor");
    EXPECT_TRUE(dialog.ReconnectButton()->isDefault());
    dialog.ReconnectButton()->click();
    EXPECT_EQ(dialog.result(), ReConnectDlg::kOk);
    // The click can return before the service has handled the message, so the count is polled.
    EXPECT_TRUE(QLTEST::Eventually([this] { return m_ends.LoginMessages(3) == 1; }));
    // No answer is read: the pipe still serves the next request.
    EXPECT_TRUE(m_window->RequestPipe()->IsConnected());
    bool flags[3] = {};
    // A full question and answer on the same pipe; bytes left over from the reconnect request
    // would stand in front of this answer.
    EXPECT_TRUE(m_window->GetPermission(&flags[0], &flags[1], &flags[2]));
}

TEST_F(ReConnectDlgTest, CancelAndCloseSendNothing)
{
    ReConnectDlg cancelled(m_window->RequestPipe());
    cancelled.CancelButton()->click();
    EXPECT_EQ(cancelled.result(), ReConnectDlg::kCancel);
    ReConnectDlg closed(m_window->RequestPipe());
    closed.reject();
    EXPECT_EQ(closed.result(), ReConnectDlg::kCancel);
    bool flags[3] = {};
    // The round trip comes before the count on purpose: the pipe keeps its order, so a login
    // request from either dialog would have gone out ahead of this one. A zero read straight after
    // the dialogs closed could merely be early.
    EXPECT_TRUE(m_window->GetPermission(&flags[0], &flags[1], &flags[2]));
    EXPECT_EQ(m_ends.LoginMessages(3), 0);
}

TEST(ReConnectDlgBrokenPipeTest, BrokenPipeIsClosedAndTheDialogStillEndsWithOk)
{
    QLTEST::OffscreenApplication();
    QLTEST::TrayServiceEnds ends;
    ASSERT_TRUE(ends.Start());
    auto pipe = std::make_shared<QLCOMMON::NamedPipe>();
    ASSERT_TRUE(pipe->Open(L"tv_agent_gui_msg_from_ui"));
    ends.Stop();
    // The service's end is gone: writes fail once the socket knows it.
    ASSERT_TRUE(QLTEST::Eventually([&] {
        // A write may still succeed just after the service's end has gone, so a fresh dialog tries
        // again until a failed write has closed the pipe. Each try has to end with kOk, whether or
        // not its request could be written.
        ReConnectDlg dialog(pipe);
        dialog.OnReconnect();
        EXPECT_EQ(dialog.result(), ReConnectDlg::kOk);
        return !pipe->IsConnected();
    }));
}

TEST(ProxyErrorDlgTest, TellsThatTheComputerHasNoProxyInTheProgramsLanguage)
{
    QLTEST::OffscreenApplication();
    const struct {
        int language;
        const char* start;
        const char* contains;
    } cases[] = {
        {0, "Proxy server is not configured for this computer.\n\nUncheck \"Use proxy\" setting in the HTTP Proxy.",
         "HTTP Proxy."},
        {1, "\xE3\x80\x8C", "\xE3\x83\x86\xE3\x83\xAB\xE3\x83\xB4\xE3\x82\xA1\xE3\x83\x8E\xE3\x83\xBC\xE3\x83\xAB"},
    };
    for (const auto& c : cases) {
        QLCOMMON::StrRes::s_uiLanguage = static_cast<uint16_t>(c.language);
        QLAGENTGUI::ProxyErrorDlg dialog(nullptr, 2);
        EXPECT_TRUE(dialog.windowTitle().endsWith(" - Quillora")) << c.language;
        EXPECT_TRUE(dialog.Message()->text().startsWith(QString::fromUtf8(c.start))) << c.language;
        EXPECT_TRUE(dialog.Message()->text().contains(QString::fromUtf8(c.contains))) << c.language;
        EXPECT_FALSE(dialog.Message()->text().contains("%BRAND_NAME")) << c.language;
        dialog.reject();
        EXPECT_EQ(dialog.result(), QLAGENTGUI::ProxyErrorDlg::kCancel);
    }
    // The exact title is checked in language 0 alone, and the static must not keep the loop's last
    // value, 1, for later tests.
    QLCOMMON::StrRes::s_uiLanguage = 0;
    QLAGENTGUI::ProxyErrorDlg english(nullptr, 2);
    EXPECT_EQ(english.windowTitle(), "Failed to apply settings - Quillora");
}

TEST(DialogLogoTest, ScreenScaleChoosesTheLogoDrawnForIt)
{
    QLTEST::OffscreenApplication();
    const struct {
        qreal scale;
        int id;
        QSize pixels;
    } cases[] = {
        {1.0, 143, {96, 25}},
        {1.25, 144, {120, 31}},
        {1.5, 145, {144, 38}},
        {2.0, 146, {168, 44}},
    };
    for (const auto& c : cases) {
        // The scale is turned into a DPI value and that into a picture id: 1.25 gives 120 DPI,
        // which is where logo 144 begins.
        EXPECT_EQ(DialogLogo::IdForDpi(DialogLogo::DpiForScale(c.scale)), c.id) << c.scale;
        QLabel label;
        DialogLogo::Show(label, c.scale);
        const QPixmap logo = label.pixmap();
        EXPECT_EQ(logo.size(), c.pixels) << c.scale;
        EXPECT_TRUE(logo.hasAlphaChannel()) << c.scale;
        // Shown at the size of the 96 DPI logo, whatever the scale.
        EXPECT_NEAR(logo.deviceIndependentSize().width(), 96.0, 0.01) << c.scale;
    }
    // Both sides of each limit: new logos begin at 120, 144 and 168 DPI, and a value in between
    // keeps the lower one, so 143 still gives 144 and 167 still gives 145.
    const std::pair<int, int> bounds[] = {{119, 143}, {120, 144}, {143, 144}, {144, 145}, {167, 145}, {168, 146}};
    for (const auto& [dpi, id] : bounds) {
        EXPECT_EQ(DialogLogo::IdForDpi(dpi), id) << dpi;
    }
    // One below the lowest id in the table: an id without a picture yields a null pixmap.
    EXPECT_TRUE(DialogLogo::LoadPngBitmap(142).isNull());
}

TEST(DialogLogoTest, DialogsReplaceTheirLogoForANewScale)
{
    QLTEST::OffscreenApplication();
    QLTEST::ScriptedPresenter presenter;
    QLCOMMON::Version version;
    QLAGENTGUI::SettingHandlerGui values;
    QLAGENTGUI::SettingDlg settings(nullptr, version, values, presenter);
    QLAGENTGUI::SettingDetailDlg advanced(nullptr, values, presenter);
    // Measures real pixels, not the size on screen, which stays the same for all scales. The cast
    // gives null for anything but a QLabel, so kLogo has to name one.
    const auto logo = [](QWidget* control) { return qobject_cast<QLabel*>(control)->pixmap().width(); };
    EXPECT_EQ(logo(settings.Control(QLAGENTGUI::SettingDlg::kLogo)), 96);
    EXPECT_EQ(logo(advanced.Control(QLAGENTGUI::SettingDetailDlg::kLogo)), 96);
    settings.UpdateLogo(1.5);
    advanced.UpdateLogo(2.0);
    EXPECT_EQ(logo(settings.Control(QLAGENTGUI::SettingDlg::kLogo)), 144);
    EXPECT_EQ(logo(advanced.Control(QLAGENTGUI::SettingDetailDlg::kLogo)), 168);
    settings.reject();
}

// In these rows a text passes the single-line rule exactly when it is printable and has no control
// character. Tabs and line breaks are printable yet control characters, so they fail it; the
// umlaut is neither, so it fails as well. Empty text passes both rules.
TEST(FieldTextTest, PrintableRuleAndTheSingleLineFieldsStricterOne)
{
    const struct {
        std::wstring text;
        bool printable;
        bool singleLine;
        bool control;
    } cases[] = {
        {L"", true, true, false},
        {L"user name ~!", true, true, false},
        {L"tab\there", true, false, true},
        {L"line\r\nbreak", true, false, true},
        {L"vertical\vform\f", true, false, true},
        {L"umlaut \u00fc", false, false, false},
        {L"\u30d1\u30b9", false, false, false},
        {L"bell\a", false, false, true},
        {L"delete\x7f", false, false, true},
        {L"C1 \x85", false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QLAGENTGUI::IsPrintableText(c.text), c.printable);
        EXPECT_EQ(QLAGENTGUI::FieldText::IsSingleLinePrintable(c.text), c.singleLine);
        EXPECT_EQ(QLAGENTGUI::FieldText::HasControlCharacter(c.text), c.control);
    }
}

TEST(SettingsDialogLabelsTest, EveryLabelShowsPlainText)
{
    QLTEST::OffscreenApplication();
    QLTEST::ScriptedPresenter presenter;
    QLCOMMON::Version version;
    QLAGENTGUI::SettingHandlerGui values;
    QLAGENTGUI::SettingDlg settings(nullptr, version, values, presenter);
    QLAGENTGUI::SettingDetailDlg advanced(nullptr, values, presenter);
    ReConnectDlg reconnect(nullptr);
    QLAGENTGUI::ProxyErrorDlg error(nullptr, 2);
    // The casts give the list one element type; pointers to four different classes would not form
    // one.
    for (const QWidget* dialog : {static_cast<const QWidget*>(&settings), static_cast<const QWidget*>(&advanced),
                                  static_cast<const QWidget*>(&reconnect), static_cast<const QWidget*>(&error)}) {
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        // Without this check a dialog whose labels were not found would pass the loop below
        // untested.
        EXPECT_FALSE(labels.isEmpty());
        for (const QLabel* label : labels) {
            // Qt's default format is AutoText, which shows text that looks like markup as rich
            // text, so plain text has to be set on the label explicitly.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    settings.reject();
}

TEST(SettingsDialogCaptionsTest, CaptionsAndButtonsInTheProgramsLanguage)
{
    QLTEST::OffscreenApplication();
    QLTEST::ScriptedPresenter presenter;
    QLCOMMON::Version version;
    QLAGENTGUI::SettingHandlerGui values;
    const struct {
        uint16_t language;
        const char* settings;
        const char* advanced;
        const char* reconnect;
        const char* reconnectButton;
    } cases[] = {
        {0, "Settings - telvanor", "Advanced Settings - telvanor", "Reconnect - telvanor", "Reconnect"},
        {1, "\xE8\xA8\xAD\xE5\xAE\x9A - telvanor", "\xE8\xA9\xB3\xE7\xB4\xB0\xE8\xA8\xAD\xE5\xAE\x9A - telvanor",
         "\xE5\x86\x8D\xE6\x8E\xA5\xE7\xB6\x9A - telvanor",
         "\xE5\x88\x87\xE6\x96\xAD\xE3\x83\xBB\xE5\x86\x8D\xE6\x8E\xA5\xE7\xB6\x9A\xE3\x81\x99\xE3\x82\x8B"},
    };
    for (const auto& c : cases) {
        // Set before the dialogs are built, as their captions are checked straight after
        // construction.
        QLCOMMON::StrRes::s_uiLanguage = c.language;
        QLAGENTGUI::SettingDlg settings(nullptr, version, values, presenter);
        QLAGENTGUI::SettingDetailDlg advanced(nullptr, values, presenter);
        ReConnectDlg reconnect(nullptr);
        EXPECT_EQ(settings.windowTitle(), QString::fromUtf8(c.settings)) << c.language;
        EXPECT_EQ(advanced.windowTitle(), QString::fromUtf8(c.advanced)) << c.language;
        EXPECT_EQ(reconnect.windowTitle(), QString::fromUtf8(c.reconnect)) << c.language;
        EXPECT_EQ(reconnect.ReconnectButton()->text(), QString::fromUtf8(c.reconnectButton)) << c.language;
        settings.reject();
    }
    // The checks above are EXPECT ones, which carry on after a failure, so a wrong caption does
    // not leave the language at 1 for later tests.
    QLCOMMON::StrRes::s_uiLanguage = 0;
}

} // namespace
