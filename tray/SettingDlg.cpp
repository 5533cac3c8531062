#include "tray/SettingDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tray/BrandName.h"
#include "tray/DialogLogo.h"
#include "tray/DialogTexts.h"
#include "tray/FieldText.h"
#include "tray/IDialogPresenter.h"
#include "tray/MessageDlg.h"
#include "tray/ReConnectDlg.h"
#include "tray/SettingDetailDlg.h"
#include "tray/SettingHandlerGui.h"
#include "tray/SettingsApply.h"
#include "tray/TrayStrings.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/pipe/ConnectionStatus.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLAGENTGUI {

namespace {

constexpr unsigned kApplyMessage = QLCOMMON::MessageDlg::kTypeTaskModal | QLCOMMON::MessageDlg::kTypeIconError;

QString Text(int control)
{
    return QString::fromStdWString(DialogTexts::Get(DialogTexts::kSettings, control));
}

// A stored text as a field shows it (bytes that are not UTF-8 as U+FFFD).
QString Shown(const std::string& text)
{
    return QString::fromStdWString(QLCOMMON::StringUtils::StringToWstring(text));
}

// The states in which a change of the account or the automatic connection
// does not touch a running connection.
bool Idle(int32_t state)
{
    using QLCOMMON::ConnectionStatus;
    using QLCOMMON::ToWire;
    return state == ToWire(ConnectionStatus::Disconnected) || state == ToWire(ConnectionStatus::Disconnecting) ||
           state == ToWire(ConnectionStatus::FailedWithoutCode);
}

} // namespace

SettingDlg::SettingDlg(std::shared_ptr<QLCOMMON::NamedPipe> pipe, const QLCOMMON::Version& version,
                       SettingHandlerGui& settings, IDialogPresenter& presenter,
                       std::function<int32_t()> connectionState, std::shared_ptr<const IProxyImportSource> proxySource,
                       QWidget* owner)
    : QDialog(owner), m_pipe(std::move(pipe)), m_settings(settings), m_presenter(presenter),
      m_connection_state(std::move(connectionState)), m_proxy_source(std::move(proxySource))
{
    BuildWidgets(version);
    m_auto_login->setChecked(settings.GetAutoLogin());
    m_auto_update->setChecked(settings.GetEnableAutoUpdate());
    UpdateLogo(devicePixelRatioF());
    m_user_name->setText(Shown(settings.GetName()));
    m_password->setText(Shown(settings.GetPass()));
    UpdateOkButton();
    settings.SaveSnapshot();
}

SettingDlg::~SettingDlg() = default;

QWidget* SettingDlg::Control(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void SettingDlg::BuildWidgets(const QLCOMMON::Version& version)
{
    setWindowTitle(Text(DialogTexts::kCaption) + QStringLiteral(" - ") + QString::fromStdWString(QLCOMMON::BrandName));
    const auto label = [this](int id) {
        auto* text = new QLabel(Text(id), this);
        text->setTextFormat(Qt::PlainText);
        return text;
    };
    const auto field = [this](int id) {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(kTextLimit);
        m_controls[id] = edit;
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
        return edit;
    };
    m_auto_login = new QCheckBox(Text(kAutoLogin), this);
    m_controls[kAutoLogin] = m_auto_login;
    m_user_name = field(kUserName);
    m_password = field(kPassword);
    m_password->setEchoMode(QLineEdit::Password);
    m_auto_update = new QCheckBox(Text(kAutoUpdate), this);
    m_controls[kAutoUpdate] = m_auto_update;
    auto* advanced = new QPushButton(Text(kAdvanced), this);
    m_controls[kAdvanced] = advanced;
    m_version = new QLabel(this);
    m_version->setTextFormat(Qt::PlainText);
    m_version->setText(QString::fromStdWString(
        QLCOMMON::WinFormat::Format(L"%s %s Ver%s", QLCOMMON::BrandName, std::wstring(L"(x86)"),
                                    QLCOMMON::StringUtils::StringToWstring(version.ToString()))));
    m_controls[kVersion] = m_version;
    m_logo = new QLabel(this);
    m_logo->setTextFormat(Qt::PlainText);
    m_controls[kLogo] = m_logo;
    m_ok = new QPushButton(Text(kOk), this);
    m_ok->setDefault(true);
    m_controls[kOk] = m_ok;
    auto* cancel = new QPushButton(Text(kCancel), this);
    m_controls[kCancel] = cancel;

    auto* connection = new QGroupBox(Text(9001), this);
    auto* connectionLayout = new QVBoxLayout(connection);
    connectionLayout->addWidget(m_auto_login);
    auto* account = new QGroupBox(Text(9002), this);
    auto* accountGrid = new QGridLayout(account);
    accountGrid->addWidget(label(kUserName), 0, 0);
    accountGrid->addWidget(m_user_name, 0, 1);
    accountGrid->addWidget(label(kPassword), 1, 0);
    accountGrid->addWidget(m_password, 1, 1);
    auto* header = new QHBoxLayout;
    header->addWidget(m_logo);
    header->addStretch();
    header->addWidget(m_version);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(advanced);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(connection);
    layout->addWidget(account);
    layout->addWidget(m_auto_update);
    layout->addWidget(label(9003));
    layout->addLayout(buttons);

    connect(advanced, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void SettingDlg::UpdateLogo(qreal scale)
{
    DialogLogo::Show(*m_logo, scale);
}

bool SettingDlg::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal) {
        UpdateLogo(devicePixelRatioF());
    }
    return QDialog::event(event);
}

void SettingDlg::UpdateOkButton()
{
    if (m_ok == nullptr) {
        return;
    }
    const std::wstring name = m_user_name->text().toStdWString();
    const std::wstring password = m_password->text().toStdWString();
    m_ok->setEnabled(!name.empty() && !password.empty() && FieldText::IsSingleLinePrintable(name) &&
                     FieldText::IsSingleLinePrintable(password));
}

void SettingDlg::OnAdvanced()
{
    SettingDetailDlg advanced(m_pipe, m_settings, m_presenter, m_proxy_source, this);
    if (m_presenter.Run(advanced) == SettingDetailDlg::kOk) {
        m_changed = true;
    }
}

bool SettingDlg::ApplySettings()
{
    if (m_settings.GetAutoLogin() != m_auto_login->isChecked()) {
        m_changed = true;
    }
    m_settings.SetAutoLogin(m_auto_login->isChecked());
    m_settings.SetEnableAutoUpdate(m_auto_update->isChecked());
    const std::string name = m_user_name->text().toStdString();
    const std::string password = m_password->text().toStdString();
    if (m_settings.GetName() != name || m_settings.GetPass() != password) {
        m_changed = true;
    }
    // A name the service's settings file could not give back is refused here,
    // before anything is sent.
    m_settings.SetPass(password);
    const int failure = m_settings.SetName(name) ? SettingsApply::Run(m_settings, m_pipe) : TrayStrings::kApplyFailed;
    if (failure == 0) {
        return true;
    }
    QLCOMMON::Log(QLCOMMON::LOG_WARNING,
                  QLCOMMON::LogRecord("The settings were not applied.").Add(L"message", static_cast<int64_t>(failure)));
    m_presenter.ShowMessage(this, failure, kApplyMessage);
    m_settings.RestoreSnapshot();
    return false;
}

void SettingDlg::OnOK()
{
    if (!ApplySettings()) {
        done(kCancel);
        return;
    }
    const int32_t state =
        m_connection_state ? m_connection_state() : QLCOMMON::ToWire(QLCOMMON::ConnectionStatus::Disconnected);
    if (m_changed && !Idle(state)) {
        ReConnectDlg reconnect(m_pipe, this);
        m_presenter.Run(reconnect);
    }
    done(kOk);
}

void SettingDlg::reject()
{
    m_settings.RestoreSnapshot();
    done(kCancel);
}

} // namespace QLAGENTGUI
