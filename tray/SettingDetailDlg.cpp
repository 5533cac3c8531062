#include "tray/SettingDetailDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "tray/BrandName.h"
#include "tray/DesktopProxySource.h"
#include "tray/DialogLogo.h"
#include "tray/DialogTexts.h"
#include "tray/FieldText.h"
#include "tray/IDialogPresenter.h"
#include "tray/MessageDlg.h"
#include "tray/ProxyErrorDlg.h"
#include "tray/ReadInternetOptionsProxy.h"
#include "tray/SettingHandlerGui.h"
#include "tray/SettingsApply.h"
#include "tray/TrayStrings.h"
#include "win-common/error/Exception.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLAGENTGUI {

namespace {

constexpr unsigned kInputMessage = QLCOMMON::MessageDlg::kTypeTaskModal;
constexpr unsigned kApplyMessage = QLCOMMON::MessageDlg::kTypeTaskModal | QLCOMMON::MessageDlg::kTypeIconError;

QString Text(int control)
{
    return QString::fromStdWString(DialogTexts::Get(DialogTexts::kAdvanced, control));
}

// A stored text as a field shows it (bytes that are not UTF-8 as U+FFFD).
QString Shown(const std::string& text)
{
    return QString::fromStdWString(QLCOMMON::StringUtils::StringToWstring(text));
}

std::string Stored(const QLineEdit* field)
{
    return field->text().toStdString();
}

bool Printable(const QLineEdit* field)
{
    return FieldText::IsSingleLinePrintable(field->text().toStdWString());
}

bool DigitsOnly(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The number in the port field: its digits read as a signed number; 0 for a
// text that is not all digits.
int32_t PortNumber(const QString& text)
{
    if (text.isEmpty() || !DigitsOnly(text)) {
        return 0;
    }
    return text.toInt();
}

} // namespace

SettingDetailDlg::SettingDetailDlg(std::shared_ptr<QLCOMMON::NamedPipe> pipe, SettingHandlerGui& settings,
                                   IDialogPresenter& presenter, std::shared_ptr<const IProxyImportSource> proxySource,
                                   QWidget* owner)
    : QDialog(owner), m_pipe(std::move(pipe)), m_settings(settings), m_presenter(presenter),
      m_proxy_source(std::move(proxySource))
{
    if (!m_proxy_source) {
        m_proxy_source = DesktopProxySource::System();
    }
    BuildWidgets();
    LoadValues();
    OnUseProxy();
}

SettingDetailDlg::~SettingDetailDlg() = default;

QWidget* SettingDetailDlg::Control(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void SettingDetailDlg::BuildWidgets()
{
    setWindowTitle(Text(DialogTexts::kCaption) + QStringLiteral(" - ") + QString::fromStdWString(QLCOMMON::BrandName));
    const auto check = [this](int id) {
        auto* box = new QCheckBox(Text(id), this);
        m_controls[id] = box;
        return box;
    };
    const auto field = [this](int id, int limit) {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(limit);
        m_controls[id] = edit;
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
        return edit;
    };
    const auto label = [this](int id) {
        auto* text = new QLabel(Text(id), this);
        text->setTextFormat(Qt::PlainText);
        return text;
    };
    m_use_proxy = check(kUseProxy);
    m_import = new QPushButton(Text(kImport), this);
    m_controls[kImport] = m_import;
    m_use_script = check(kUseScript);
    m_script = field(kScript, kTextLimit);
    m_use_manual = check(kUseManual);
    m_host = field(kHost, kTextLimit);
    m_port = field(kPort, kPortLimit);
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port));
    m_use_auth = check(kUseAuth);
    m_user = field(kUser, kTextLimit);
    m_pass = field(kPass, kTextLimit);
    m_pass->setEchoMode(QLineEdit::Password);
    m_display_name = field(kDisplayName, kTextLimit);
    m_group_name = field(kGroupName, kTextLimit);
    m_logo = new QLabel(this);
    m_logo->setTextFormat(Qt::PlainText);
    m_controls[kLogo] = m_logo;

    auto* proxy = new QGroupBox(Text(9001), this);
    auto* proxyGrid = new QGridLayout(proxy);
    proxyGrid->addWidget(m_use_proxy, 0, 0);
    proxyGrid->addWidget(m_import, 0, 1, 1, 2);
    proxyGrid->addWidget(label(9002), 1, 0, 1, 3);
    proxyGrid->addWidget(label(9003), 2, 0, 1, 3);
    proxyGrid->addWidget(m_use_script, 3, 0, 1, 3);
    proxyGrid->addWidget(label(kScript), 4, 0);
    proxyGrid->addWidget(m_script, 4, 1, 1, 2);
    proxyGrid->addWidget(label(9004), 5, 0, 1, 3);
    proxyGrid->addWidget(m_use_manual, 6, 0, 1, 3);
    proxyGrid->addWidget(label(kHost), 7, 0);
    proxyGrid->addWidget(m_host, 7, 1);
    proxyGrid->addWidget(label(kPort), 8, 0);
    proxyGrid->addWidget(m_port, 8, 1);
    proxyGrid->addWidget(m_use_auth, 9, 0, 1, 3);
    proxyGrid->addWidget(label(kUser), 10, 0);
    proxyGrid->addWidget(m_user, 10, 1, 1, 2);
    proxyGrid->addWidget(label(kPass), 11, 0);
    proxyGrid->addWidget(m_pass, 11, 1, 1, 2);

    auto* names = new QGroupBox(QString::fromStdWString(QLCOMMON::WinFormat::Format(
                                    DialogTexts::Get(DialogTexts::kAdvanced, kNames), QLCOMMON::BrandName)),
                                this);
    m_controls[kNames] = names;
    auto* namesGrid = new QGridLayout(names);
    namesGrid->addWidget(label(kDisplayName), 0, 0);
    namesGrid->addWidget(m_display_name, 0, 1);
    namesGrid->addWidget(label(kGroupName), 1, 0);
    namesGrid->addWidget(m_group_name, 1, 1);

    m_ok = new QPushButton(Text(kOk), this);
    m_ok->setDefault(true);
    m_controls[kOk] = m_ok;
    auto* cancel = new QPushButton(Text(kCancel), this);
    m_controls[kCancel] = cancel;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_logo);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(proxy);
    layout->addWidget(names);
    layout->addLayout(buttons);

    connect(m_use_proxy, &QCheckBox::clicked, this, [this] { OnUseProxy(); });
    connect(m_use_script, &QCheckBox::clicked, this, [this] { OnUseScript(); });
    connect(m_use_manual, &QCheckBox::clicked, this, [this] { OnUseManualProxy(); });
    connect(m_use_auth, &QCheckBox::clicked, this, [this] { OnUseProxyAuth(); });
    connect(m_import, &QPushButton::clicked, this, [this] { OnImportProxySettings(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void SettingDetailDlg::LoadValues()
{
    UpdateLogo(devicePixelRatioF());
    SettingHandlerGui& settings = m_settings;
    // A stored address that the field could not show or give back is not shown.
    const auto address = [](const std::string& stored) {
        const QString text = Shown(stored);
        return !text.isEmpty() && text.size() <= kTextLimit && FieldText::IsSingleLinePrintable(text.toStdWString())
                   ? text
                   : QString();
    };
    m_use_proxy->setChecked(settings.GetHttpUseProxy());
    m_use_script->setChecked(settings.GetHttpUseAutoProxySetup());
    m_script->setText(address(settings.GetHttpAutoConfigUri()));
    m_use_manual->setChecked(settings.GetHttpUseManualProxySetup());
    m_host->setText(address(settings.GetHttpProxyHost()));
    const int32_t port = settings.GetHttpProxyPort();
    m_port->setText(QString::number(port > 65535 ? 0 : port));
    m_use_auth->setChecked(settings.GetHttpUserProxyAuth());
    // Each pair is shown whole or not at all.
    const auto pair = [](const std::string& first, const std::string& second, QLineEdit* firstField,
                         QLineEdit* secondField) {
        const bool fits = first.size() <= kTextLimit && second.size() <= kTextLimit;
        firstField->setText(fits ? Shown(first) : QString());
        secondField->setText(fits ? Shown(second) : QString());
    };
    pair(settings.GetHttpProxyUser(), settings.GetHttpProxyPass(), m_user, m_pass);
    pair(settings.GetDisplayName(), settings.GetGroupName(), m_display_name, m_group_name);
}

void SettingDetailDlg::UpdateLogo(qreal scale)
{
    DialogLogo::Show(*m_logo, scale);
}

bool SettingDetailDlg::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal) {
        UpdateLogo(devicePixelRatioF());
    }
    return QDialog::event(event);
}

void SettingDetailDlg::OnUseProxy()
{
    const bool on = m_use_proxy->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(m_use_script), static_cast<QWidget*>(m_use_manual),
                             static_cast<QWidget*>(m_use_auth), static_cast<QWidget*>(m_import)}) {
        control->setEnabled(on);
    }
    if (!on) {
        for (QLineEdit* field : {m_script, m_host, m_port, m_user, m_pass}) {
            field->setEnabled(false);
        }
        UpdateOkButton();
        return;
    }
    m_script->setEnabled(m_use_script->isChecked());
    UpdateOkButton();
    OnUseManualProxy();
    OnUseProxyAuth();
}

void SettingDetailDlg::OnUseScript()
{
    m_script->setEnabled(m_use_script->isChecked());
    UpdateOkButton();
}

void SettingDetailDlg::OnUseManualProxy()
{
    m_host->setEnabled(m_use_manual->isChecked());
    m_port->setEnabled(m_use_manual->isChecked());
    UpdateOkButton();
}

void SettingDetailDlg::OnUseProxyAuth()
{
    m_user->setEnabled(m_use_auth->isChecked());
    m_pass->setEnabled(m_use_auth->isChecked());
    UpdateOkButton();
}

void SettingDetailDlg::UpdateOkButton()
{
    // Not while the widgets are still being made.
    if (m_ok == nullptr) {
        return;
    }
    // The names become lines of the service's settings file too.
    if (FieldText::HasControlCharacter(m_display_name->text().toStdWString()) ||
        FieldText::HasControlCharacter(m_group_name->text().toStdWString())) {
        m_ok->setEnabled(false);
        return;
    }
    if (!m_use_proxy->isChecked()) {
        m_ok->setEnabled(true);
        return;
    }
    if (m_use_script->isChecked() && !Printable(m_script)) {
        m_ok->setEnabled(false);
        return;
    }
    const bool account = !m_use_auth->isChecked() || (Printable(m_user) && Printable(m_pass));
    if (m_use_manual->isChecked()) {
        m_ok->setEnabled(Printable(m_host) && DigitsOnly(m_port->text()) && account);
        return;
    }
    m_ok->setEnabled(account);
}

int SettingDetailDlg::InputMessage() const
{
    if (!m_use_proxy->isChecked()) {
        return 0;
    }
    if (m_use_script->isChecked() && m_script->text().isEmpty()) {
        return TrayStrings::kScriptBlank;
    }
    if (!m_use_manual->isChecked()) {
        return 0;
    }
    if (m_port->text().isEmpty()) {
        return TrayStrings::kHostBlank;
    }
    if (static_cast<uint32_t>(PortNumber(m_port->text())) > 65535) {
        return TrayStrings::kPortWrong;
    }
    return m_host->text().isEmpty() ? TrayStrings::kHostBlank : 0;
}

bool SettingDetailDlg::Changed() const
{
    SettingHandlerGui& settings = m_settings;
    return settings.GetHttpUseProxy() != m_use_proxy->isChecked() ||
           settings.GetHttpUseAutoProxySetup() != m_use_script->isChecked() ||
           settings.GetHttpUseManualProxySetup() != m_use_manual->isChecked() ||
           settings.GetHttpUserProxyAuth() != m_use_auth->isChecked() ||
           settings.GetHttpAutoConfigUri() != Stored(m_script) || settings.GetHttpProxyHost() != Stored(m_host) ||
           settings.GetHttpProxyUser() != Stored(m_user) || settings.GetHttpProxyPass() != Stored(m_pass) ||
           settings.GetDisplayName() != Stored(m_display_name) || settings.GetGroupName() != Stored(m_group_name) ||
           settings.GetHttpProxyPort() != PortNumber(m_port->text());
}

bool SettingDetailDlg::Store() const
{
    SettingHandlerGui& settings = m_settings;
    // Every text is stored, also those of disabled fields; a text the
    // service's settings file could not give back is refused.
    bool taken = true;
    settings.SetHttpUseProxy(m_use_proxy->isChecked());
    settings.SetHttpUseAutoProxySetup(m_use_script->isChecked());
    taken = settings.SetHttpAutoConfigUri(Stored(m_script)) && taken;
    settings.SetHttpUseManualProxySetup(m_use_manual->isChecked());
    taken = settings.SetHttpProxyHost(Stored(m_host)) && taken;
    settings.SetHttpProxyPort(PortNumber(m_port->text()));
    settings.SetHttpUserProxyAuth(m_use_auth->isChecked());
    taken = settings.SetHttpProxyUser(Stored(m_user)) && taken;
    settings.SetHttpProxyPass(Stored(m_pass));
    settings.SetUseDisplayName(!m_display_name->text().isEmpty());
    taken = settings.SetDisplayName(Stored(m_display_name)) && taken;
    taken = settings.SetGroupName(Stored(m_group_name)) && taken;
    return taken;
}

void SettingDetailDlg::OnOK()
{
    if (const int message = InputMessage(); message != 0) {
        m_presenter.ShowMessage(this, message, kInputMessage);
        return;
    }
    if (!Changed()) {
        done(kCancel);
        return;
    }
    const int failure = Store() ? SettingsApply::Run(m_settings, m_pipe) : TrayStrings::kApplyFailed;
    if (failure == 0) {
        m_settings.SaveSnapshot();
    } else {
        QLCOMMON::Log(QLCOMMON::LOG_WARNING, QLCOMMON::LogRecord("The advanced settings were not applied.")
                                                 .Add(L"message", static_cast<int64_t>(failure)));
        m_settings.RestoreSnapshot();
        m_presenter.ShowMessage(this, failure, kApplyMessage);
    }
    done(kOk);
}

void SettingDetailDlg::reject()
{
    done(kCancel);
}

void SettingDetailDlg::OnImportProxySettings()
{
    InternetProxySettings proxy;
    int result = 0;
    try {
        result = ReadInternetOptionsProxy(std::string(), proxy, *m_proxy_source);
    } catch (const QLCOMMON::Exception&) {
        QLCOMMON::Log(QLCOMMON::LOG_INFO, QLCOMMON::LogRecord("The desktop has no proxy settings to import."));
        return;
    }
    if (result != 0) {
        ProxyErrorDlg error(m_pipe, result, this);
        m_presenter.Run(error);
        return;
    }
    const auto usable = [](const QString& text) {
        return !text.isEmpty() && text.size() <= kTextLimit && FieldText::IsSingleLinePrintable(text.toStdWString());
    };
    const QString url = Shown(proxy.autoConfigUrl);
    const bool script = proxy.autoConfig && usable(url);
    m_use_script->setChecked(script);
    if (script) {
        m_script->setText(url);
    }
    const QString host = Shown(proxy.proxyAddress.GetHost());
    const bool manual = proxy.proxyEnable && usable(host);
    m_use_manual->setChecked(manual);
    if (manual) {
        m_host->setText(host);
        m_port->setText(QString::number(proxy.proxyAddress.GetPort()));
    }
    m_script->setEnabled(m_use_script->isChecked());
    UpdateOkButton();
    OnUseManualProxy();
}

} // namespace QLAGENTGUI
