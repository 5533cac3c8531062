#include "agent/AuthenticationImpl.h"

#include <future>
#include <random>

#include "agent/ILoginStatus.h"
#include "agent/IRemoteConnections.h"
#include "agent/LoginClock.h"
#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/grpc/IBaseConnection.h"
#include "win-common/json/Json.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/pipe/ConnectionStatus.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENT {

using QLCOMMON::ConnectionStatus;
using QLCOMMON::Exception;
using QLCOMMON::Log;
using QLCOMMON::LogRecord;
using QLCOMMON::QLException;

namespace {

constexpr std::chrono::milliseconds kIdleWait{1000};
// How long an accepted login waits for its base connection to come up.
constexpr uint64_t kBaseConnectionWaitMs = 1500;
// Reference numbers that stand for no table entry.
constexpr int32_t kCertificateProblem = 431;
constexpr int32_t kNoAccount = 301;

std::wstring MessageText(int id)
{
    const wchar_t* text = QLCOMMON::GetMessageString(id);
    return text != nullptr ? text : L"";
}

} // namespace

Authentication::Impl::Impl(Authentication* owner, Parts parts)
    : AuthenticationCommon(std::move(parts.http), std::move(parts.settings)), m_owner(owner),
      m_base_connection(parts.makeBaseConnection(*owner)), m_status(std::move(parts.status)),
      m_remote_connections(std::move(parts.remoteConnections)),
      m_clock(parts.clock ? std::move(parts.clock) : std::make_shared<LoginClock>()), m_random(std::move(parts.random)),
      m_retry(std::move(parts.retry)), m_proxy_for(std::move(parts.proxyFor))
{
}

Authentication::Impl::~Impl()
{
    Stop();
    m_base_connection->Stop();
}

void Authentication::Impl::Start()
{
    std::lock_guard guard(m_thread_lock);
    if (m_started) {
        Log(QLCOMMON::LOG_WARNING, LogRecord("Msg loop already started."));
        return;
    }
    m_result = 0;
    // The promise is shared with the thread's function, so signalling it never
    // touches an object of this frame after Start has returned.
    auto running = std::make_shared<std::promise<void>>();
    std::future<void> started = running->get_future();
    m_thread.CreateThread([this, running] {
        running->set_value();
        m_owner->MsgLoop();
    });
    m_started = true;
    started.wait();
}

void Authentication::Impl::Stop()
{
    SetStopRequested(true);
    Log(QLCOMMON::LOG_DEBUG, LogRecord("Stop msg loop requested."));
    {
        std::lock_guard guard(m_thread_lock);
        m_thread.CloseThread();
    }
    Log(QLCOMMON::LOG_DEBUG, LogRecord("Msg loop stopped.").Add("result", static_cast<int>(m_result)));
}

void Authentication::Impl::SetStopRequested(bool value)
{
    {
        std::lock_guard guard(m_queue_mutex);
        m_stop = value;
    }
    m_queue_wakeup.notify_all();
}

int32_t Authentication::Impl::SendMsg(int32_t msg)
{
    Log(QLCOMMON::LOG_DEBUG, LogRecord("Send to msg loop.").Add("msg", msg));
    if (m_stop) {
        Log(QLCOMMON::LOG_DEBUG, LogRecord("Cannot send message. Because stop requested.").Add("msg", msg));
        return -1;
    }
    if ((msg == MSG_START_LOGIN_RETRY || msg == MSG_START_LOGIN_RETRY_AFTER_WAIT) && m_enable_login_msg_timer) {
        Log(QLCOMMON::LOG_DEBUG, LogRecord("Cannot send message. Because already started login.")
                                     .Add("msg", msg)
                                     .Add("m_enable_login_msg_timer", true));
        return -1;
    }
    size_t size = 0;
    {
        std::lock_guard guard(m_queue_mutex);
        m_queue.push_back(msg);
        size = m_queue.size();
    }
    m_queue_wakeup.notify_all();
    Log(QLCOMMON::LOG_DEBUG,
        LogRecord("Pushed msg to queue.").Add("msg", msg).Add("queue_size", static_cast<unsigned long>(size)));
    return static_cast<int32_t>(size);
}

std::deque<int32_t> Authentication::Impl::GetMsgQueue()
{
    std::lock_guard guard(m_queue_mutex);
    return m_queue;
}

int32_t Authentication::Impl::CheckSslCert(const QLCOMMON::ProxyInfo& proxy, const QLCOMMON::UrlInfo& url,
                                           std::wstring* message)
{
    return url.IsHttps() && m_http ? m_http->CheckSslCert(proxy, url, message) : 0;
}

Authentication::Impl::LoopState Authentication::Impl::ReadLoopSettings()
{
    LoopState state;
    // Without the service's settings no attempt gets past the account check.
    const Retry retry = m_retry ? m_retry() : Retry();
    const int32_t maxReconnectCount = retry.maxReconnectCount;
    const int32_t waitSec = retry.waitReconnectSec;
    state.maxReconnectCount = maxReconnectCount < 0 ? 0 : maxReconnectCount;
    // 0 counts as 1; a negative interval means nothing and is taken as 1 too.
    state.waitSec = waitSec <= 0 ? 1 : static_cast<uint32_t>(waitSec);
    return state;
}

bool Authentication::Impl::NextMessage(int32_t& msg, bool& end)
{
    std::unique_lock lock(m_queue_mutex);
    if (m_queue.empty()) {
        end = m_stop;
        if (!end) {
            m_clock->WaitFor(m_queue_wakeup, lock, kIdleWait);
        }
        return false;
    }
    msg = m_queue.front();
    m_queue.pop_front();
    return true;
}

void Authentication::Impl::MsgLoop()
{
    Log(QLCOMMON::LOG_INFO, LogRecord("Login logout msg loop begin.").AddCaller(this));
    if (!m_random) {
        m_random = [engine = std::minstd_rand(static_cast<uint32_t>(m_clock->GetTickCount64()))]() mutable {
            return static_cast<uint32_t>(engine());
        };
    }
    m_incorrect_usr_pass_count = 0;
    LoopState state = ReadLoopSettings();
    m_enable_login_msg_timer = false;

    for (;;) {
        if (m_enable_login_msg_timer && m_clock->GetTickCount64() >= state.nextTime) {
            Log(QLCOMMON::LOG_DEBUG, LogRecord("Elapsed.").AddCaller(this));
            SendMsg(MSG_LOGIN);
        }
        int32_t msg = 0;
        bool end = false;
        if (!NextMessage(msg, end)) {
            if (end) {
                break;
            }
            continue;
        }
        if (msg == MSG_END_LOOP) {
            break;
        }
        switch (msg) {
        case MSG_LOGIN:
            HandleLogin(state);
            break;
        case MSG_LOGOUT:
            Log(QLCOMMON::LOG_DEBUG, LogRecord("Received msg. Logout.").AddCaller(this).Add("received_msg", msg));
            m_owner->Logout();
            m_enable_login_msg_timer = false;
            break;
        case MSG_RELOGIN:
            Log(QLCOMMON::LOG_DEBUG, LogRecord("Received msg. Relogin.").AddCaller(this).Add("received_msg", msg));
            m_owner->Logout();
            m_enable_login_msg_timer = true;
            state.authRetryCount = 0;
            m_incorrect_usr_pass_count = 0;
            state.nextTime = 0;
            break;
        case MSG_START_LOGIN_RETRY:
        case MSG_START_LOGIN_RETRY_AFTER_WAIT: {
            const bool afterWait = msg == MSG_START_LOGIN_RETRY_AFTER_WAIT;
            Log(QLCOMMON::LOG_DEBUG, LogRecord(afterWait ? "Received msg. Start login and retry after the wait."
                                                         : "Received msg. Start login and retry.")
                                         .AddCaller(this)
                                         .Add("received_msg", msg)
                                         .Add("enable_login_msg_timer", static_cast<bool>(m_enable_login_msg_timer)));
            m_enable_login_msg_timer = true;
            state.authRetryCount = 0;
            m_incorrect_usr_pass_count = 0;
            if (afterWait) {
                ScheduleRetry(state);
                // The login is coming, only later: the tray programs show it
                // connecting with the failure that sent it here, not the
                // logged-out state that the logout before left.
                PostKeepingError(ConnectionStatus::Connecting);
            }
            break;
        }
        case MSG_STOP_LOGIN_RETRY:
            Log(QLCOMMON::LOG_DEBUG, LogRecord("Received msg. Stop login and retry.")
                                         .AddCaller(this)
                                         .Add("received_msg", msg)
                                         .Add("enable_login_msg_timer", static_cast<bool>(m_enable_login_msg_timer)));
            m_enable_login_msg_timer = false;
            break;
        case MSG_CANCEL_ERROR_STATUS: {
            const bool loggedIn = m_owner->IsLoggedIn();
            Log(QLCOMMON::LOG_DEBUG, LogRecord("Attempting to cancel error status if not logged in.")
                                         .AddCaller(this)
                                         .Add("conn_state", loggedIn));
            if (!loggedIn && m_status) {
                if (m_enable_login_msg_timer) {
                    m_status->CancelErrorStatusConnecting();
                } else {
                    m_status->CancelErrorStatusDisconnected();
                }
            }
            break;
        }
        default:
            break;
        }
    }
    Log(QLCOMMON::LOG_INFO, LogRecord("Login logout msg loop end.").AddCaller(this));
    m_result = 0;
}

void Authentication::Impl::HandleLogin(LoopState& state)
{
    const bool retrying = m_enable_login_msg_timer.exchange(false);
    Log(QLCOMMON::LOG_DEBUG, LogRecord("Received msg. Login.")
                                 .AddCaller(this)
                                 .Add("received_msg", static_cast<int>(MSG_LOGIN))
                                 .Add("connect_status", m_owner->IsLoggedIn()));
    if (m_owner->IsLoggedIn()) {
        Log(QLCOMMON::LOG_DEBUG,
            LogRecord("Already has logged in.").AddCaller(this).Add("received_msg", static_cast<int>(MSG_LOGIN)));
        return;
    }

    m_owner->Login();
    const bool loggedIn = m_owner->IsLoggedIn();
    if (loggedIn) {
        QLCOMMON::IBaseConnection& base = m_owner->GetBaseConnection();
        const uint64_t deadline = m_clock->GetTickCount64() + kBaseConnectionWaitMs;
        while (m_clock->GetTickCount64() < deadline && !m_stop && m_owner->IsLoggedIn() && !base.IsConnect()) {
            m_clock->Sleep(std::chrono::milliseconds(1));
        }
        if (m_owner->IsLoggedIn() && base.IsConnect()) {
            Log(QLCOMMON::LOG_DEBUG, LogRecord("Detected logged in.")
                                         .AddCaller(this)
                                         .Add("connect_status", true)
                                         .Add("base_connection.IsConnect", true));
            return;
        }
    }

    ++state.authRetryCount;
    auto counts = [&](const char* message) {
        return LogRecord(message)
            .AddCaller(this)
            .Add("auth_retry_count", state.authRetryCount)
            .Add("incorrect_usr_pass_count", static_cast<int>(m_incorrect_usr_pass_count))
            .Add("max_reconnect_count", state.maxReconnectCount);
    };
    Log(QLCOMMON::LOG_DEBUG, counts(loggedIn ? "Establish basic connection failed." : "Authentication failed."));

    m_enable_login_msg_timer = retrying;
    if (retrying && m_incorrect_usr_pass_count > state.maxReconnectCount) {
        Log(QLCOMMON::LOG_INFO, counts("Retry count exceeded."));
        m_enable_login_msg_timer = false;
        PostKeepingError(ConnectionStatus::Disconnected);
    }
    if (m_enable_login_msg_timer) {
        ScheduleRetry(state);
    }
}

void Authentication::Impl::ScheduleRetry(LoopState& state)
{
    const uint64_t w = state.waitSec;
    const uint64_t interval = (m_random() % w + w) * 1000;
    state.nextTime = m_clock->GetTickCount64() + interval;
    Log(QLCOMMON::LOG_DEBUG, LogRecord("Waiting for coming next login time.")
                                 .AddCaller(this)
                                 .Add("nexttime", static_cast<unsigned long long>(state.nextTime))
                                 .Add("interval", static_cast<unsigned long long>(interval)));
}

void Authentication::Impl::Login()
{
    Log(QLCOMMON::LOG_INFO, LogRecord("Login begin."));
    if (m_owner->IsLoggedIn()) {
        Log(QLCOMMON::LOG_DEBUG, LogRecord("Already logged in.").Add("connect_status", true));
        return;
    }
    QLCOMMON::ProxyInfo proxy;
    try {
        if (!m_settings || !m_settings->Exists()) {
            throw Exception(QLCOMMON::RC_000_009, "setting", 0);
        }
        if (m_settings->Name().empty() || m_settings->Password().empty()) {
            Log(QLCOMMON::LOG_DEBUG, LogRecord("Username or password is empty."));
            throw Exception(QLCOMMON::RC_000_009, "", QLCOMMON::TEXTID_NO_ACCOUNT);
        }
        proxy = ProxyFor(CoreApiUri());
        PostKeepingError(ConnectionStatus::Connecting);
        DoLogin(proxy, m_rest_path);
        Log(QLCOMMON::LOG_INFO, LogRecord("Login end."));
    } catch (const Exception& e) {
        OnLoginFailed(e, {}, {}, proxy, {});
    } catch (const QLException& e) {
        OnLoginFailed(e);
    } catch (const std::exception& e) {
        ReportUnexpected(e, proxy, {});
    }
}

void Authentication::Impl::OnLoginSucceeded(const QLCOMMON::Json& response)
{
    const std::string gateway = GetGatewayUri();
    const QLCOMMON::ProxyInfo proxy = ProxyFor(gateway);
    std::string token;
    std::string id;
    {
        std::lock_guard guard(m_lock);
        token = m_token;
        id = m_base_connection_id;
    }
    m_owner->GetBaseConnection().Start(gateway, token, proxy, id);

    // Both were checked to lie within the ranges they are kept in.
    double changedAt = 0;
    double period = 0;
    if (!m_status) {
        return;
    }
    if (response.GetNamedValue(L"passwordChangedAt", &changedAt) &&
        response.GetNamedValue(L"oldPasswordPeriod", &period)) {
        m_status->PostPasswordInfo(static_cast<int32_t>(period), static_cast<uint32_t>(changedAt));
    } else {
        m_status->PostPasswordInfo(0, 0);
    }
}

void Authentication::Impl::Logout()
{
    Log(QLCOMMON::LOG_INFO, LogRecord("Logout begin."));
    bool wasLoggedIn = false;
    {
        std::lock_guard guard(m_lock);
        // IsLoggedIn answers false while the connections are being stopped.
        wasLoggedIn = m_logged_in.exchange(false);
    }
    // The connections are stopped without the lock: their threads may be
    // asking for the gateway address under it while they are waited for.
    if (m_remote_connections) {
        Log(QLCOMMON::LOG_ANNOYING, LogRecord("logout -> stop all remote connection begin"));
        m_remote_connections->RemoveAll();
        Log(QLCOMMON::LOG_ANNOYING, LogRecord("logout -> stop all remote connection end"));
    }
    Log(QLCOMMON::LOG_ANNOYING, LogRecord("logout -> stop base connection begin"));
    m_owner->GetBaseConnection().Stop();
    Log(QLCOMMON::LOG_ANNOYING, LogRecord("logout -> stop base connection end"));
    {
        std::lock_guard guard(m_lock);
        EndSession(wasLoggedIn);
    }
    PostKeepingError(ConnectionStatus::Disconnected);
    Log(QLCOMMON::LOG_INFO, LogRecord("Logout end."));
}

void Authentication::Impl::OnLoginFailed(const QLException& e)
{
    AuthenticationCommon::OnLoginFailed(e);
    Remember(e.GetId() * 10 + 1, e.GetText());
}

void Authentication::Impl::OnLoginFailed(const Exception& e, const std::string& serverCode,
                                         const std::string& serverMessage, const QLCOMMON::ProxyInfo& proxy,
                                         const std::wstring& apiPath)
{
    if (e.IsCode(QLCOMMON::RC_000_002)) {
        // A certificate problem: shown, logged with its own id, and retried.
        const std::wstring text =
            MessageText(QLCOMMON::TEXTID_CERTIFICATE_ENDS) + QLCOMMON::StringUtils::StringToWstring(e.GetMessage());
        Log(QLCOMMON::LOG_ERROR, LogRecord(text)
                                     .SetMessageId(QLCOMMON::LOGID_AGENT_000_002)
                                     .Add("server address", CoreApiUri())
                                     .Add("ref_code", kCertificateProblem));
        Remember(kCertificateProblem, text);
    } else if (e.IsCode(QLCOMMON::RC_000_009) && e.GetValue() == QLCOMMON::TEXTID_NO_ACCOUNT) {
        // No account to log in with: retrying cannot help.
        Remember(kNoAccount, MessageText(QLCOMMON::TEXTID_NO_ACCOUNT));
        SendMsg(MSG_STOP_LOGIN_RETRY);
    } else {
        AuthenticationCommon::OnLoginFailed(e, serverCode, serverMessage, proxy, apiPath);
        std::wstring text;
        int32_t number = 0;
        if (e.IsCode(QLCOMMON::RC_006_011_001) && (e.GetValue() == 400 || e.GetValue() == 401)) {
            number = ServerCodeValue(serverCode) / 10;
            text = QLCOMMON::StringUtils::StringToWstring(serverMessage);
        } else {
            const std::wstring detail = QLCOMMON::StringUtils::StringToWstring(e.GetMessage());
            number = QLCOMMON::ErrorMessage::GetText(&text, e.GetCode(), e.GetValue(), &detail);
        }
        Remember(number * 10 + 1, text);
    }

    if (e.IsCode(QLCOMMON::RC_006_011_001) && e.GetValue() == 401) {
        if (serverCode == "291") {
            ++m_incorrect_usr_pass_count;
        } else if (serverCode == "321" || serverCode.compare(0, 3, "176") == 0) {
            SendMsg(MSG_STOP_LOGIN_RETRY);
        }
    }
}

QLCOMMON::ProxyInfo Authentication::Impl::ProxyFor(const std::string& url)
{
    return m_proxy_for ? m_proxy_for(url) : QLCOMMON::ProxyInfo();
}

void Authentication::Impl::PostKeepingError(ConnectionStatus state)
{
    if (m_status) {
        m_status->PostKeepingError(state);
    }
}

void Authentication::Impl::Remember(int32_t number, const std::wstring& text)
{
    if (m_status) {
        m_status->PostError(ConnectionStatus::Connecting, number, text);
    }
}

} // namespace QLAGENT
