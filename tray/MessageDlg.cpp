#include "tray/MessageDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "generated/QLBuildDefaults.h"
#include "tray/BrandName.h"
#include "tray/ClickableLabel.h"
#include "tray/DiagnosticsText.h"
#include "tray/MessageDlgServices.h"
#include "tray/TrayStrings.h"
#include "win-common/log/Log.h"
#include "win-common/messages/StrRes.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLCOMMON {

int MessageDlg::s_appKind = 0;

namespace {

using QLAGENTGUI::TrayStrings;

// Texts shorter than this get the large font, as a short notice reads better so.
constexpr std::size_t kShortText = 23;

const QColor kRed(0xD1, 0x24, 0x33);
const QColor kBlue(0x00, 0x63, 0xB1);
const QColor kAmber(0xFF, 0xB9, 0x00);

std::wstring ButtonLabel(int id)
{
    const bool japanese = StrRes::s_uiLanguage == 1;
    switch (id) {
    case MessageDlg::kOk:
        return L"&OK";
    case MessageDlg::kCancel:
        return japanese ? L"キャンセル(&C)" : L"&Cancel";
    case MessageDlg::kYes:
        return japanese ? L"はい(&Y)" : L"&Yes";
    case MessageDlg::kNo:
        return japanese ? L"いいえ(&N)" : L"&No";
    default:
        return TrayStrings::Get(id);
    }
}

QString Q(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

void SetFontSize(QLabel* label, int pixels)
{
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Medium);
    label->setFont(font);
}

QLabel* PlainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void Fill(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

MessageDlg::MessageDlg(QWidget* owner, std::wstring text, int code, unsigned type)
    : QDialog(owner), m_text(std::move(text)), m_code(code), m_type(type), m_dialog(DialogFor(type))
{
    if (m_dialog == 0) {
        throw std::invalid_argument("no dialog for the message type");
    }
    BuildWidgets();
    FillTexts();
    ArrangeIconAndButtons();
    ChooseDefaultButton();
}

MessageDlg::~MessageDlg() = default;

int MessageDlg::DialogFor(unsigned type)
{
    switch (type & 0xF) {
    case 1:
        return kOkCancelDialog;
    case 2:
    case 3:
        return 0;
    case 4:
        return kYesNoDialog;
    default:
        return kOkDialog;
    }
}

int MessageDlg::Show(QWidget* owner, const std::wstring& text, int code, unsigned type)
{
    if (s_appKind == 0 || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        DialogFor(type) == 0) {
        return -1;
    }
    try {
        MessageDlg dialog(owner, text, code, type);
        return dialog.exec();
    } catch (const std::exception&) {
        Log(LOG_WARNING,
            LogRecord(L"Can't display message screen with error code: " + std::to_wstring(static_cast<int32_t>(code))));
        return -1;
    }
}

QPushButton* MessageDlg::Button(int id) const
{
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? nullptr : found->second;
}

void MessageDlg::AddButton(int id, const std::wstring& label)
{
    auto* button = new QPushButton(Q(label), m_button_row);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setAutoDefault(false);
    m_button_row->layout()->addWidget(button);
    if (id == kCopy) {
        connect(button, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
    } else {
        connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
    }
    m_buttons[id] = button;
}

void MessageDlg::BuildWidgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);

    m_band = new QWidget(this);
    m_band->setObjectName(QStringLiteral("band"));
    auto* bandLayout = new QHBoxLayout(m_band);
    m_icon = new QLabel(m_band);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setFixedSize(40, 40);
    m_icon->setScaledContents(true);
    m_title = PlainLabel(m_band, "title");
    bandLayout->addWidget(m_icon, 0, Qt::AlignTop);
    bandLayout->addWidget(m_title, 1);
    layout->addWidget(m_band);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("panel"));
    Fill(m_panel, Qt::white);
    auto* panelLayout = new QVBoxLayout(m_panel);
    m_body = PlainLabel(m_panel, "body");
    m_link = new QLAGENTGUI::ClickableLabel(m_panel);
    m_link->setObjectName(QStringLiteral("link"));
    m_link->setTextFormat(Qt::PlainText);
    m_link->setWordWrap(true);
    QFont underlined = m_link->font();
    underlined.setUnderline(true);
    m_link->setFont(underlined);
    QPalette linkPalette = m_link->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    m_link->setPalette(linkPalette);
    m_link->SetOnClick([this] { OpenLink(); });
    panelLayout->addWidget(m_body);
    panelLayout->addWidget(m_link);
    layout->addWidget(m_panel, 1);

    m_contact = PlainLabel(this, "contact");
    m_reference = new QPlainTextEdit(this);
    m_reference->setObjectName(QStringLiteral("reference"));
    m_reference->setReadOnly(true);
    m_reference->setFixedHeight(m_reference->fontMetrics().lineSpacing() * 2 + 12);
    auto* details = new QVBoxLayout;
    details->setContentsMargins(12, 0, 12, 0);
    details->addWidget(m_contact);
    details->addWidget(m_reference);
    layout->addLayout(details);

    m_button_row = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_button_row);
    buttons->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(m_button_row);
    switch (m_dialog) {
    case kOkCancelDialog:
        buttons->addStretch(1);
        AddButton(kOk, ButtonLabel(kOk));
        AddButton(kCancel, ButtonLabel(kCancel));
        break;
    case kYesNoDialog:
        buttons->addStretch(1);
        AddButton(kYes, ButtonLabel(kYes));
        AddButton(kNo, ButtonLabel(kNo));
        break;
    default:
        AddButton(kCopy, ButtonLabel(kCopy));
        buttons->addStretch(1);
        AddButton(kOk, ButtonLabel(kOk));
        break;
    }
    setMinimumWidth(520);
}

void MessageDlg::FillTexts()
{
    try {
        m_held_text = QLAGENTGUI::MessageParts::EscapeAmpersands(m_text);
        // Labels show plain text, so the parts come from the text as it was given.
        m_parts = QLAGENTGUI::MessageParts::Split(m_text);
        m_body->setText(Q(m_parts.body));
        m_title->setText(Q(m_parts.title));
        m_link->setText(Q(m_parts.link));
        setWindowTitle(Q(ReplaceBrandNames(TrayStrings::Get(29001), false)));
        const std::shared_ptr<SettingCommon>& settings = QLAGENTGUI::MessageDlgServices::Current().settings;
        std::wstring name = StringUtils::StringToWstring(settings ? settings->GetName() : std::string());
        std::wstring reference = WinFormat::Format(TrayStrings::Get(29105), m_code, ServiceVersionText, name);
        m_reference->setPlainText(Q(reference).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        m_contact->setText(Q(TrayStrings::Get(29112)));
    } catch (const std::exception&) {
        Log(LOG_WARNING, LogRecord(L"An error occurred when setting the inquiry code, error code: " +
                                   std::to_wstring(static_cast<int32_t>(m_code))));
    }
    if (m_parts.body.size() < kShortText) {
        SetFontSize(m_body, 20);
    }
    if (m_parts.title.size() < kShortText) {
        SetFontSize(m_title, 25);
    }
}

void MessageDlg::ArrangeIconAndButtons()
{
    const bool hasLink = !m_parts.link.empty();
    m_link->setVisible(hasLink);
    m_link->setCursor(hasLink ? Qt::PointingHandCursor : Qt::ArrowCursor);

    const unsigned iconClass = m_type & 0xF0;
    const char* image = ":/images/message_information.png";
    m_band_colour = kBlue;
    bool whiteTitle = true;
    bool details = true;
    switch (iconClass) {
    case MessageDlg::kTypeIconError:
        image = ":/images/message_error.png";
        m_band_colour = kRed;
        break;
    case MessageDlg::kTypeIconQuestion:
        image = ":/images/message_question.png";
        break;
    case MessageDlg::kTypeIconWarning:
        image = ":/images/message_warning.png";
        m_band_colour = kAmber;
        whiteTitle = false;
        break;
    default:
        details = false;
        break;
    }
    m_icon->setPixmap(QPixmap(QLatin1String(image)));
    Fill(m_band, m_band_colour);
    if (whiteTitle) {
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        m_title->setPalette(palette);
    }
    m_contact->setVisible(details);
    m_reference->setVisible(details);
    if (QPushButton* copy = Button(kCopy); copy != nullptr && !details) {
        // OK alone, in the middle.
        copy->hide();
        auto* row = static_cast<QHBoxLayout*>(m_button_row->layout());
        row->insertStretch(0, 1);
    }
}

void MessageDlg::ChooseDefaultButton()
{
    const bool second = (m_type & 0xF00) == kTypeDefaultButton2;
    int id = kOk;
    if (m_dialog == kYesNoDialog) {
        id = second ? kNo : kYes;
    } else if (m_dialog == kOkCancelDialog && second) {
        id = kCancel;
    }
    QPushButton* button = Button(id);
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

void MessageDlg::reject()
{
    done(kCancel);
}

void MessageDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void MessageDlg::OpenLink()
{
    if (m_parts.link.empty()) {
        return;
    }
    const std::optional<std::wstring> target = QLAGENTGUI::MessageParts::LinkTarget(m_parts.link);
    const QLAGENTGUI::MessageDlgServices& services = QLAGENTGUI::MessageDlgServices::Current();
    if (target && services.openLink) {
        services.openLink(QUrl(Q(*target), QUrl::StrictMode));
    }
}

void MessageDlg::CopyToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QLAGENTGUI::MessageDlgServices& services = QLAGENTGUI::MessageDlgServices::Current();
    if (clipboard == nullptr || !services.settings || !services.diagnosticsSources) {
        return;
    }
    try {
        const QLAGENTGUI::DiagnosticsText builder(services.diagnosticsSources(), *services.settings);
        const std::wstring text =
            builder.Build({m_held_text, static_cast<int32_t>(m_code), ServiceVersionText, QL_DEFAULT_CORE_API_URI});
        clipboard->setText(Q(text));
    } catch (const std::exception& e) {
        Log(LOG_WARNING, LogRecord("The diagnostics text could not be made.").Add("reason", std::string(e.what())));
        return;
    }
    if (services.notifyCopied) {
        services.notifyCopied(this, ReplaceBrandNames(TrayStrings::Get(29371), false), TrayStrings::Get(29370));
    }
}

} // namespace QLCOMMON
