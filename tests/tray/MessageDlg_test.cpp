// The message dialog on the offscreen platform: what each type shows, the
// button that ends a real modal run, links, and the copy button.

#include "tray/MessageDlg.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "generated/QLBuildDefaults.h"
#include "tests/support/DiagnosticsFixture.h"
#include "tests/support/OffscreenApplication.h"
#include "tray/BrandName.h"
#include "tray/DiagnosticsText.h"
#include "tray/MessageDlgServices.h"
#include "tray/SettingHandlerGui.h"
#include "tray/ShowMessageById.h"
#include "win-common/messages/StrRes.h"

namespace {

using QLCOMMON::MessageDlg;

// Each test starts from the tray program's state: an application, the
// application kind set, English, a known user and service version, and
// services that record instead of reaching the desktop.
class MessageDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt ends the program when a widget is built before an application object exists, so this
        // comes first.
        QLTEST::OffscreenApplication();
        // With kind 0, Show returns -1 without opening anything, so the tests that run a dialog
        // depend on this line.
        MessageDlg::s_appKind = 2;
        // One test switches this static to 1 for Japanese and TearDown does not put it back, so it
        // is set to 0 again before each test.
        QLCOMMON::StrRes::s_uiLanguage = 0;
        QLCOMMON::ServiceVersionText = L"1.1.2";
        m_settings->SetName("u1");
        QLAGENTGUI::MessageDlgServices& services = QLAGENTGUI::MessageDlgServices::Current();
        services.settings = m_settings;
        services.openLink = [this](const QUrl& url) { m_opened.push_back(url.toString().toStdString()); };
        services.notifyCopied = [this](QWidget*, const std::wstring& caption, const std::wstring& text) {
            m_notices.push_back(caption + L"|" + text);
        };
        services.diagnosticsSources = [] { return QLTEST::FixtureSources(); };
    }
    void TearDown() override
    {
        MessageDlg::s_appKind = 0;
        QLCOMMON::ServiceVersionText.clear();
        // openLink and notifyCopied capture this, so they must be replaced before the fixture
        // object is destroyed.
        QLAGENTGUI::MessageDlgServices::Current() = QLAGENTGUI::MessageDlgServices::System();
    }

    // Runs show; while its dialog is modal, act gets it.
    static int WhileModal(const std::function<int()>& show, std::function<void(MessageDlg&)> act)
    {
        // The zero timer fires only once an event loop runs, and that loop is the modal one inside
        // show. It must therefore be queued before show is called, since show blocks until the
        // dialog ends. act has to end the dialog, by a button or close(), or show never returns.
        QTimer::singleShot(0, [act = std::move(act)] {
            auto* dialog = dynamic_cast<MessageDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
        return show();
    }
    static int ShowAndAct(const std::wstring& text, int code, unsigned type, std::function<void(MessageDlg&)> act)
    {
        return WhileModal([&] { return MessageDlg::Show(nullptr, text, code, type); }, std::move(act));
    }

    std::shared_ptr<QLAGENTGUI::SettingHandlerGui> m_settings = std::make_shared<QLAGENTGUI::SettingHandlerGui>();
    std::vector<std::string> m_opened;
    std::vector<std::wstring> m_notices;
};

// isVisible() is false for every child of a dialog that was never shown, as in the tests that only
// construct one. isVisibleTo asks whether the child would be seen if the dialog were. A name that
// is not found counts as not shown.
bool Shown(const MessageDlg& dialog, const char* name)
{
    auto* widget = dialog.findChild<QWidget*>(QLatin1String(name));
    return widget != nullptr && widget->isVisibleTo(&dialog);
}

TEST_F(MessageDlgTest, WhatEachTypeShows)
{
    const QColor red(0xD1, 0x24, 0x33);
    const QColor blue(0x00, 0x63, 0xB1);
    const QColor amber(0xFF, 0xB9, 0x00);
    // The type is built like the flags of the Windows MessageBox: the lowest digit picks the
    // buttons, the next the icon class, the third the default button, and 0x2000 changes nothing
    // here. So 0x111 is 0x1 (OK and Cancel) + 0x10 (error, red) + 0x100 (second button), which
    // makes 2 the default. 0x234 asks for a third button as default, which a Yes/No dialog lacks,
    // and the first one, 6, is used. The copy button, 29106, is listed only beside a lone OK:
    // 0x111 and 0x234 show the detail lines without it.
    const struct {
        unsigned type;
        int dialog;
        QColor band;
        bool whiteTitle;
        bool details; // reference line, contact line and copy button
        std::vector<int> buttons;
        int defaultButton;
    } cases[] = {
        {0x2010, MessageDlg::kOkDialog, red, true, true, {1, 29106}, 1},
        {0x10, MessageDlg::kOkDialog, red, true, true, {1, 29106}, 1},
        {0x20, MessageDlg::kOkDialog, blue, true, true, {1, 29106}, 1},
        {0x30, MessageDlg::kOkDialog, amber, false, true, {1, 29106}, 1},
        {0x2000, MessageDlg::kOkDialog, blue, true, false, {1}, 1},
        {0x40, MessageDlg::kOkDialog, blue, true, false, {1}, 1},
        {0x5, MessageDlg::kOkDialog, blue, true, false, {1}, 1},
        {0x1, MessageDlg::kOkCancelDialog, blue, true, false, {1, 2}, 1},
        {0x111, MessageDlg::kOkCancelDialog, red, true, true, {1, 2}, 2},
        {0x4, MessageDlg::kYesNoDialog, blue, true, false, {6, 7}, 6},
        {0x104, MessageDlg::kYesNoDialog, blue, true, false, {6, 7}, 7},
        {0x234, MessageDlg::kYesNoDialog, amber, false, true, {6, 7}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        MessageDlg dialog(nullptr, L"Title\n\nBody", 72, c.type);
        EXPECT_EQ(dialog.Dialog(), c.dialog);
        EXPECT_EQ(dialog.BandColour(), c.band);
        auto* title = dialog.findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->palette().color(QPalette::WindowText) == Qt::white, c.whiteTitle);
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        auto* icon = dialog.findChild<QLabel*>(QStringLiteral("icon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_TRUE(Shown(dialog, "band"));
        EXPECT_TRUE(Shown(dialog, "title"));
        EXPECT_TRUE(Shown(dialog, "body"));
        EXPECT_FALSE(Shown(dialog, "link"));
        EXPECT_EQ(Shown(dialog, "reference"), c.details);
        EXPECT_EQ(Shown(dialog, "contact"), c.details);
        std::vector<int> visible;
        // The ids are tried in the ascending order the table uses, since the vectors are compared
        // element by element. A button may exist and still be hidden, so both are tested.
        for (const int id : {1, 2, 6, 7, 29106}) {
            if (QPushButton* button = dialog.Button(id); button != nullptr && button->isVisibleTo(&dialog)) {
                visible.push_back(id);
            }
        }
        EXPECT_EQ(visible, c.buttons);
        ASSERT_NE(dialog.Button(c.defaultButton), nullptr);
        EXPECT_TRUE(dialog.Button(c.defaultButton)->isDefault());
    }
}

TEST_F(MessageDlgTest, IconsDifferByClass)
{
    // 0x20 and 0x40 have the same blue band in the table above, so the icon is what tells these
    // two apart.
    std::vector<QImage> images;
    for (const unsigned type : {0x10u, 0x20u, 0x30u, 0x40u}) {
        MessageDlg dialog(nullptr, L"t", 1, type);
        images.push_back(dialog.findChild<QLabel*>(QStringLiteral("icon"))->pixmap().toImage());
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            EXPECT_NE(images[i], images[j]) << i << " " << j;
        }
    }
}

TEST_F(MessageDlgTest, ReferenceLineAndCaption)
{
    MessageDlg dialog(nullptr, L"Stopped because connection to the %BRAND_NAME% server failed. \n", 72, 0x10);
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>(QStringLiteral("reference"))->toPlainText(),
              QStringLiteral("Reference code: 72 (1.1.2)\nUsername: u1"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Message - telvanor"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("title"))->text(),
              QStringLiteral("Stopped because connection to the telvanor server failed. \n"));

    // The language must change before the second dialog is built, as its texts are expected in
    // Japanese right after construction. The caption keeps the Latin product name, while
    // %BRAND_NAME_JP% in the message becomes the katakana one.
    QLCOMMON::StrRes::s_uiLanguage = 1;
    MessageDlg japanese(nullptr, L"%BRAND_NAME_JP%サーバへの接続が失敗したため、停止しました。", 72, 0x10);
    EXPECT_EQ(japanese.findChild<QPlainTextEdit*>(QStringLiteral("reference"))->toPlainText(),
              QStringLiteral("お問い合わせコード: 72 (1.1.2)\nお客様のユーザ名: u1"));
    EXPECT_EQ(japanese.windowTitle(), QStringLiteral("メッセージ - telvanor"));
    EXPECT_EQ(japanese.findChild<QLabel*>(QStringLiteral("title"))->text(),
              QStringLiteral("テルヴァノールサーバへの接続が失敗したため、停止しました。"));
    EXPECT_EQ(japanese.Button(MessageDlg::kCopy)->text(), QStringLiteral("情報をクリップボードにコピーする(&C)"));
}

TEST_F(MessageDlgTest, AmpersandShownOnceAndQuotedDoubled)
{
    MessageDlg dialog(nullptr, L"Tom & Jerry\n\nR&D", 9, 0x10);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Tom & Jerry"));
    // Of the two line breaks that part title and body, one stays at the front of the body.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("body"))->text(), QStringLiteral("\nR&D"));
    // HeldText has the whole message, unsplit, with each & doubled; the copy test expects this
    // doubled form on the clipboard.
    EXPECT_EQ(dialog.HeldText(), L"Tom && Jerry\n\nR&&D");
}

TEST_F(MessageDlgTest, ExecEndsWithTheClickedButton)
{
    // Closing the box gives 2, the same value as Cancel, even for types without that button: 0x10
    // has only OK and copy, 0x4 only Yes and No.
    const struct {
        unsigned type;
        int click; // 0: the close box
        int result;
    } cases[] = {
        {0x2010, MessageDlg::kOk, 1},
        {0x10, 0, 2},
        {0x1, MessageDlg::kOk, 1},
        {0x1, MessageDlg::kCancel, 2},
        {0x4, MessageDlg::kYes, 6},
        {0x104, MessageDlg::kNo, 7},
        {0x4, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const int result = ShowAndAct(L"Question\n\nReally?", 5, c.type, [click = c.click](MessageDlg& dialog) {
            if (click == 0) {
                dialog.close();
            } else {
                dialog.Button(click)->click();
            }
        });
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(MessageDlgTest, NothingShownWithoutKindOrDialog)
{
    MessageDlg::s_appKind = 0;
    // The calls in this test go without WhileModal because no event loop is expected; if a dialog
    // did open, the call would block and the test would hang.
    EXPECT_EQ(MessageDlg::Show(nullptr, L"text", 1, 0x10), -1);
    // The kind is set again so that the next -1 results can come only from the type.
    MessageDlg::s_appKind = 2;
    // Abort/retry/ignore and yes/no/cancel have no dialog.
    EXPECT_EQ(MessageDlg::Show(nullptr, L"text", 1, 0x2), -1);
    EXPECT_EQ(MessageDlg::Show(nullptr, L"text", 1, 0x3), -1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MessageDlgTest, ShowMessageByIdSplitsTheStringAndNamesItsId)
{
    // act sees the dialog while it is up and the checks run after it has ended, so the texts are
    // copied out into these locals.
    QString title;
    QString body;
    QString reference;
    bool copyShown = false;
    const auto show32 = [] { return QLAGENTGUI::ShowMessageById(nullptr, 32, 0x2010); };
    const int result = WhileModal(show32, [&](MessageDlg& dialog) {
        title = dialog.findChild<QLabel*>(QStringLiteral("title"))->text();
        body = dialog.findChild<QLabel*>(QStringLiteral("body"))->text();
        reference = dialog.findChild<QPlainTextEdit*>(QStringLiteral("reference"))->toPlainText();
        // isVisible works here, unlike in Shown, because this dialog is really running.
        copyShown = dialog.Button(MessageDlg::kCopy)->isVisible();
        dialog.Button(MessageDlg::kOk)->click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(title, QStringLiteral("Failed to apply settings to telvanor Service."));
    EXPECT_EQ(body, QStringLiteral("\nPlease make sure that telvanor Service is running."));
    EXPECT_EQ(reference, QStringLiteral("Reference code: 32 (1.1.2)\nUsername: u1"));
    EXPECT_TRUE(copyShown);

    EXPECT_EQ(WhileModal([] { return QLAGENTGUI::ShowMessageById(nullptr, 122, 4); },
                         [](MessageDlg& dialog) { dialog.Button(MessageDlg::kNo)->click(); }),
              MessageDlg::kNo);
    // An id without a text shows nothing.
    EXPECT_EQ(QLAGENTGUI::ShowMessageById(nullptr, 99999, 0x10), -1);
}

TEST_F(MessageDlgTest, LinkOpenedOnlyWhenHttpOrHttps)
{
    const struct {
        const wchar_t* text;
        std::vector<std::string> opened;
    } cases[] = {
        {L"Help\n\nSee the page https://support.example.com/faq?id=1&x=2",
         {"https://support.example.com/faq?id=1&x=2"}},
        {L"Help\n\nSee http://support.example.com/a b", {"http://support.example.com/a"}},
        {L"Help\n\nBroken https://", {}},
        {L"Help\n\nBroken https://[fe80::1", {}},
        {L"Help\n\nNo link here", {}},
        {L"https://title.example\n\nBody", {}},
    };
    for (const auto& c : cases) {
        m_opened.clear();
        MessageDlg dialog(nullptr, c.text, 1, 0x40);
        auto* link = dialog.findChild<QLabel*>(QStringLiteral("link"));
        ASSERT_NE(link, nullptr);
        const bool hasLink = link->isVisibleTo(&dialog);
        EXPECT_EQ(link->cursor().shape(), hasLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
        EXPECT_EQ(link->textFormat(), Qt::PlainText);
        // A click on the label, as the user gives it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // No layout has run for a dialog that was not shown, so the label gets a size that
        // contains the point (1, 1).
        link->resize(100, 20);
        // sendEvent delivers at once and also to a hidden label, so m_opened is final at the check
        // below and the rows without a link prove that a click opens nothing.
        QCoreApplication::sendEvent(link, &press);
        QCoreApplication::sendEvent(link, &release);
        EXPECT_EQ(m_opened, c.opened) << QString::fromWCharArray(c.text).toStdString();
    }
}

TEST_F(MessageDlgTest, CopyButtonPutsTheDiagnosticsTextOnTheClipboard)
{
    // Without this, text left by an earlier run could satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    const std::wstring message = L"Login failed & retried";
    const int result = ShowAndAct(message, 72, 0x2010, [](MessageDlg& dialog) {
        // Copying does not end the dialog, so OK has to be clicked after it; that click gives the
        // result 1.
        dialog.Button(MessageDlg::kCopy)->click();
        dialog.Button(MessageDlg::kOk)->click();
    });
    EXPECT_EQ(result, 1);
    QLAGENTGUI::SettingHandlerGui& settings = *m_settings;
    // The message goes in with && because the copied text carries the doubled form; code 72 and
    // version 1.1.2 are those the dialog was shown with.
    const std::wstring expected = QLAGENTGUI::DiagnosticsText(QLTEST::FixtureSources(), settings)
                                      .Build({L"Login failed && retried", 72, L"1.1.2", QL_DEFAULT_CORE_API_URI});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), expected);
    // expected comes from the same builder as the clipboard text, so this checks one piece of it
    // against a literal.
    EXPECT_NE(expected.find(L"Message:\r\nLogin failed && retried\r\n"), std::wstring::npos);
    EXPECT_EQ(m_notices, (std::vector<std::wstring>{
                             L"Copied to clipboard - telvanor|Copied to clipboard.\nContact us via email etc. by "
                             L"pasting this information. "}));
}

} // namespace
