#include "tray/IconMgr.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <chrono>

#include "tray/BrandName.h"
#include "tray/MessageDlg.h"
#include "tray/ModalPresenter.h"
#include "tray/PasswordAge.h"
#include "tray/RequestExchange.h"
#include "tray/ServiceStateProbe.h"
#include "tray/SettingDlg.h"
#include "tray/SettingHandlerGui.h"
#include "tray/ShowMessageById.h"
#include "tray/StatusLook.h"
#include "tray/StatusManager.h"
#include "tray/TrayMenu.h"
#include "tray/TrayStrings.h"
#include "win-common/error/Exception.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/pipe/ConnectionStatus.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/PipeName.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SvcUiPrtcl.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLAGENTGUI {

using namespace QLCOMMON::SVC_UI_PRTCL;
using QLCOMMON::LogRecord;

namespace {

// Counts a menu or dialog opened from the icon for as long as it is open.
class BusyScope {
public:
    explicit BusyScope(int& busy) : m_busy(busy) { ++m_busy; }
    ~BusyScope() { --m_busy; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& m_busy;
};

std::wstring Text(int id)
{
    return QLCOMMON::ReplaceBrandNames(TrayStrings::Get(id), true);
}

std::wstring Cut(std::wstring text, std::size_t length)
{
    if (text.size() > length) {
        text.resize(length);
    }
    return text;
}

void ReportFailure(const QLCOMMON::Exception& failure)
{
    // Log only: the user learns of the service's troubles from its status.
    QLCOMMON::ErrorMessage::Report(LogRecord().SetMessageId(failure.GetCode()), std::wstring(), 0, 0, false);
}

int64_t SystemNow100ns()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

QAction* PopUpAtPointer(QMenu& menu)
{
    return menu.exec(QCursor::pos());
}

void OpenSettingDlg(const std::shared_ptr<QLCOMMON::NamedPipe>& pipe, const QLCOMMON::Version& version,
                    SettingHandlerGui& settings, std::function<int32_t()> connectionState)
{
    ModalPresenter presenter;
    SettingDlg dialog(pipe, version, settings, presenter, std::move(connectionState), nullptr,
                      QApplication::activeWindow());
    presenter.Run(dialog);
}

} // namespace

IconMgr::IconMgr(const QLCOMMON::Version& version, std::wstring serviceId, std::wstring programFolder,
                 std::function<void()> quit, IconMgrParts parts)
    : m_version(version), m_version_text(QLCOMMON::StringUtils::StringToWstring(version.ToString())),
      m_service_id(std::move(serviceId)), m_program_folder(std::move(programFolder)), m_quit(std::move(quit)),
      m_parts(std::move(parts)), m_request_pipe(std::make_shared<QLCOMMON::NamedPipe>()),
      m_status_pipe(std::make_shared<QLCOMMON::NamedPipe>()),
      m_status_pipe_name(QLCOMMON::PipeName::WithServiceId(QLCOMMON::PipeName::kStatus, m_service_id)),
      m_request_pipe_name(QLCOMMON::PipeName::WithServiceId(QLCOMMON::PipeName::kRequest, m_service_id)),
      m_probe(m_parts.channels, m_parts.windows)
{
    if (!m_parts.settings) {
        m_parts.settings = std::make_shared<SettingHandlerGui>();
    }
    if (!m_parts.statusReader) {
        m_parts.statusReader = std::make_shared<StatusManager>();
    }
    if (!m_parts.serviceProbe) {
        m_parts.serviceProbe = std::make_shared<ServiceStateProbe>(nullptr, m_service_id);
    }
    if (!m_parts.now100ns) {
        m_parts.now100ns = &SystemNow100ns;
    }
    if (!m_parts.runMenu) {
        m_parts.runMenu = &PopUpAtPointer;
    }
    if (!m_parts.openSettings) {
        m_parts.openSettings = [this](const std::shared_ptr<QLCOMMON::NamedPipe>& pipe,
                                      const QLCOMMON::Version& trayVersion) {
            OpenSettingDlg(pipe, trayVersion, *m_parts.settings, [this] { return m_state; });
        };
    }
    m_parts.statusReader->SetPipes(m_request_pipe, m_status_pipe);
    m_parts.statusReader->SetView(this);
}

IconMgr::~IconMgr()
{
    if (m_parts.trayIcon) {
        m_parts.trayIcon->SetHandlers(nullptr, nullptr);
    }
    m_parts.statusReader->SetView(nullptr);
}

void IconMgr::OnCreate()
{
    m_service_state = IServiceProbe::kRunning;
    if (m_parts.sessionLock) {
        m_own_session = m_parts.sessionLock->SessionId();
        m_locked = m_parts.sessionLock->Locked();
        m_remote = m_parts.sessionLock->Remote();
    }
    if (m_parts.trayIcon) {
        m_parts.trayIcon->SetHandlers([this] { OnContextMenu(); }, [this] { OnBalloonClick(); });
        m_parts.trayIcon->Show(ITrayIcon::kDisconnected);
    }
    QLCOMMON::Logger::WriteDebug(QLCOMMON::LOG_DEBUG,
                                 LogRecord("SM_REMOTESESSION").Add("is_remote_session", m_remote ? 1 : 0));
    if (m_remote) {
        ConnectProbe();
    }
}

void IconMgr::ConnectProbe()
{
    if (m_probe.Open() && m_probe.SendRequest()) {
        m_probe.CheckExternalDisplay(RemoteSessionProbe::kAnswerWait);
    }
}

void IconMgr::ClosePipes()
{
    m_status_pipe->Close();
    m_request_pipe->Close();
}

void IconMgr::SetToolTip(const std::wstring& text)
{
    if (m_parts.trayIcon) {
        m_parts.trayIcon->SetToolTip(Cut(text, kToolTipLength));
    }
}

void IconMgr::SetIcon(int icon)
{
    if (m_parts.trayIcon) {
        m_parts.trayIcon->SetIcon(icon);
    }
}

void IconMgr::ShowBalloon(int code, const std::wstring& text)
{
    m_balloon_text = text;
    m_balloon_code = code;
    if (m_parts.trayIcon) {
        const std::wstring line = QLCOMMON::WinFormat::Format(TrayStrings::Get(13), code, m_version_text);
        m_parts.trayIcon->ShowBalloon(Cut(Text(103), kTitleLength), Cut(text + line, kBalloonLength), kBalloonMs);
    }
}

void IconMgr::ClearBalloon()
{
    m_balloon_text.clear();
    m_balloon_code = 0;
    if (m_parts.trayIcon) {
        m_parts.trayIcon->ShowBalloon(std::wstring(), std::wstring(), kBalloonMs);
    }
}

void IconMgr::OnTimer()
{
    if (m_restart != -1) {
        return;
    }
    const int32_t now = m_parts.serviceProbe->QueryServiceState();
    if (m_service_state == IServiceProbe::kRunning && now != IServiceProbe::kRunning) {
        ClosePipes();
        SetIcon(ITrayIcon::kDisconnected);
        ShowBalloon(12, Text(12));
        SetToolTip(Text(115));
    } else if (m_service_state != IServiceProbe::kRunning && now == IServiceProbe::kRunning) {
        ClosePipes();
        ClearBalloon();
    }
    m_service_state = now;
    if (m_status_pipe->IsConnected() && !m_parts.statusReader->ReadStatus()) {
        ClosePipes();
    }
    // An update notice read above may have asked for the restart.
    if (m_restart == -1 && now == IServiceProbe::kRunning) {
        OpenPipes();
    }
    if (m_remote && !m_probe.IsOpen()) {
        ConnectProbe();
    } else if (m_remote && now == IServiceProbe::kRunning) {
        m_probe.CheckExternalDisplay(std::chrono::milliseconds(0));
    }
    WatchSessionLock();
}

void IconMgr::OpenPipes()
{
    if (!m_status_pipe->IsConnected()) {
        m_status_pipe->Open(m_status_pipe_name);
    }
    if (m_request_pipe->IsConnected() || !m_request_pipe->Open(m_request_pipe_name)) {
        return;
    }
    int32_t state = -1;
    int32_t errorFlag = 0;
    if (!m_parts.statusReader->QueryConnState(&state, &errorFlag)) {
        m_request_pipe->Close();
        return;
    }
    const std::shared_ptr<SettingHandlerGui>& settings = m_parts.settings;
    const int32_t loaded = settings->Load(m_request_pipe);
    // The message dialog's reference line names the service's version.
    QLCOMMON::ServiceVersionText = QLCOMMON::StringUtils::StringToWstring(settings->GetAppVersion());
    QLCOMMON::Log(QLCOMMON::LOG_INFO, LogRecord("Settings loaded.")
                                          .Add(L"hr", static_cast<int64_t>(loaded))
                                          .Add("AppVersion", settings->GetAppVersion()));
}

void IconMgr::WatchSessionLock()
{
    if (!m_parts.sessionLock) {
        return;
    }
    const std::optional<bool> locked = m_parts.sessionLock->Locked();
    if (!locked) {
        return;
    }
    const bool unlocked = m_locked.value_or(false) && !*locked;
    m_locked = locked;
    if (unlocked) {
        OnWtsSessionChange(kSessionUnlock, m_parts.sessionLock->SessionId());
    }
}

void IconMgr::OnWtsSessionChange(int event, const std::string& session)
{
    QLCOMMON::Log(
        QLCOMMON::LOG_DEBUG,
        LogRecord("OnWtsSessionChange.").Add(L"status code", static_cast<int64_t>(event)).Add("session", session));
    // Another user's unlock says nothing about this user's password.
    if (m_own_session.empty() || session != m_own_session) {
        return;
    }
    if (event == kSessionUnlock) {
        ShowPasswordNotice();
    }
}

template <class Request>
bool IconMgr::Ask(uint32_t answerType)
{
    if (!m_request_pipe) {
        return false;
    }
    Request request;
    std::unique_ptr<MsgBase> answer;
    switch (RequestExchange::Run(request, answerType, m_request_pipe, false, answer)) {
    case RequestExchange::Outcome::Answered:
        return answer->result == 0;
    case RequestExchange::Outcome::WriteFailed:
        throw QLCOMMON::Exception(QLCOMMON::RC_000_007, "", 0);
    default:
        throw QLCOMMON::Exception(QLCOMMON::RC_029_004, "", 0);
    }
}

bool IconMgr::SendRequestAuthen()
{
    return Ask<RequestAuthen>(MSG_RESPONSE_AUTHEN);
}

bool IconMgr::SendRequestLogout()
{
    return Ask<RequestLogout>(MSG_RESPONSE_LOGOUT);
}

bool IconMgr::GetPermission(bool* first, bool* second, bool* third)
{
    if (!m_request_pipe->IsConnected() || first == nullptr || second == nullptr || third == nullptr) {
        return false;
    }
    QueryPermission request;
    std::unique_ptr<MsgBase> answer;
    if (RequestExchange::Run(request, MSG_RESPONSE_PERMISSION, m_request_pipe, false, answer) !=
            RequestExchange::Outcome::Answered ||
        answer->result != 0) {
        return false;
    }
    const auto& permission = static_cast<const ResponsePermission&>(*answer);
    *first = permission.flags[0];
    *second = permission.flags[1];
    *third = permission.flags[2];
    return true;
}

bool IconMgr::ShowStatus(int32_t state, int32_t errorFlag, int32_t refNumber, const std::wstring& text,
                         int32_t oldPasswordPeriod, int32_t passwordChangedAt)
{
    m_error_flag = errorFlag;
    m_old_password_period = oldPasswordPeriod;
    m_state = state;
    m_password_changed_at = passwordChangedAt;
    if ((state & QLCOMMON::kConnectionFailedBit) != 0) {
        ShowBalloon(72, Text(72));
    }
    const std::optional<StatusLook> look = StatusLook::For(state, errorFlag);
    if (!look) {
        return false;
    }
    m_last_text = text;
    m_ref_number = refNumber;
    SetToolTip(Text(look->tooltipId));
    SetIcon(look->icon);
    QLCOMMON::Log(QLCOMMON::LOG_INFO, LogRecord("Connection state shown.")
                                          .Add(L"state", static_cast<int64_t>(state))
                                          .Add(L"error", static_cast<int64_t>(errorFlag))
                                          .Add(L"ref", static_cast<int64_t>(refNumber))
                                          .Add(L"text", text));
    return true;
}

void IconMgr::ShowPasswordNotice()
{
    const PasswordAge age =
        PasswordAge::Of(m_old_password_period, static_cast<uint32_t>(m_password_changed_at), m_parts.now100ns());
    if (age.balloon == 162) {
        ShowBalloon(162, QLCOMMON::WinFormat::Format(Text(162), age.days, age.hours, age.minutes));
    } else if (age.balloon == 172) {
        ShowBalloon(172, Text(172));
    }
}

void IconMgr::OnUpdateResult(int32_t result, bool restart)
{
    QLCOMMON::Log(QLCOMMON::LOG_INFO, LogRecord("Update result.")
                                          .Add(L"result", static_cast<int64_t>(result))
                                          .Add(L"restart", static_cast<int64_t>(restart ? 1 : 0)));
    if (!restart) {
        ShowBalloon(result != 0 ? 132 : 102, Text(result != 0 ? 132 : 102));
        return;
    }
    if (m_restart != -1) {
        return;
    }
    m_restart = 1;
    ClosePipes();
    if (m_parts.trayIcon) {
        m_parts.trayIcon->Hide();
    }
    // This may run inside the loop of a dialog or of the menu opened from the
    // icon (the timer ticks there too). They are closed, and their callers,
    // which see the restart flag, do nothing more; the loop ends only after
    // they have returned, and the window outlives the loop.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                dialog->reject();
            }
        }
    }
    if (!m_quit) {
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        m_quit();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), m_quit, Qt::QueuedConnection);
}

void IconMgr::OnContextMenu()
{
    if (m_busy > 0 || m_restart != -1) {
        return;
    }
    QAction* chosen = nullptr;
    int command = 0;
    {
        const BusyScope busy(m_busy);
        TrayMenu::Facts facts;
        facts.serviceReachable = m_service_state == IServiceProbe::kRunning && m_request_pipe->IsConnected();
        if (facts.serviceReachable) {
            bool flags[3] = {false, false, false};
            if (GetPermission(&flags[0], &flags[1], &flags[2])) {
                facts.permission = std::array<bool, 3>{flags[0], flags[1], flags[2]};
            }
            facts.state = m_state;
            facts.errorFlag = m_error_flag;
            facts.hasErrorText = !m_last_text.empty();
        }
        QMenu menu;
        TrayMenu::Fill(menu, TrayMenu::Enabled(facts));
        QLCOMMON::Log(QLCOMMON::LOG_DEBUG, LogRecord("Context menu opened."));
        chosen = m_parts.runMenu(menu);
        if (chosen != nullptr) {
            command = chosen->data().toInt();
        }
    }
    if (command != 0 && m_restart == -1) {
        OnCommand(command);
    }
}

void IconMgr::OnCommand(int command)
{
    switch (command) {
    case TrayMenu::kConnect:
        OnConnect();
        break;
    case TrayMenu::kDisconnect:
        OnDisconnect();
        break;
    case TrayMenu::kSettings:
        OnSettings();
        break;
    case TrayMenu::kCheckForUpdates:
        OnCheckForUpdates();
        break;
    case TrayMenu::kShowErrorMessage:
        OnShowErrorMessage();
        break;
    default:
        break;
    }
}

void IconMgr::OnConnect()
{
    try {
        SendRequestAuthen();
    } catch (const QLCOMMON::Exception& failure) {
        ReportFailure(failure);
    }
}

void IconMgr::OnDisconnect()
{
    try {
        SendRequestLogout();
    } catch (const QLCOMMON::Exception& failure) {
        ReportFailure(failure);
    }
}

void IconMgr::OnSettings()
{
    const BusyScope busy(m_busy);
    m_parts.openSettings(m_request_pipe, m_version);
}

void IconMgr::OnCheckForUpdates()
{
    int answer = 0;
    {
        const BusyScope busy(m_busy);
        answer = ShowMessageById(nullptr, TrayStrings::kCheckForUpdates, QLCOMMON::MessageDlg::kTypeYesNo);
    }
    if (answer != QLCOMMON::MessageDlg::kYes || m_restart != -1) {
        return;
    }
    // The result comes later, as an update notice on the status pipe.
    RequestCheckForUpdates request;
    request.result = -1;
    if (!WriteMessage(request, m_request_pipe, true)) {
        m_request_pipe->Close();
        ReportFailure(QLCOMMON::Exception(QLCOMMON::RC_000_007, "", 0));
    }
}

void IconMgr::OnShowErrorMessage()
{
    const BusyScope busy(m_busy);
    m_parts.settings->Load(m_request_pipe);
    const std::wstring text = m_last_text;
    QLCOMMON::MessageDlg::Show(nullptr, text, m_ref_number, QLCOMMON::MessageDlg::kTypeIconError);
}

void IconMgr::OnBalloonClick()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    const std::wstring text =
        QLCOMMON::WinFormat::Format(TrayStrings::Get(29107), m_balloon_code, m_version_text, m_balloon_text);
    QGuiApplication::clipboard()->setText(QString::fromStdWString(text));
}

} // namespace QLAGENTGUI
