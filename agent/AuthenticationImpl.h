#pragma once
// The body of the service's login object: the message loop, the login
// attempt and its outcome for the tray programs, the logout.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "agent/Authentication.h"
#include "win-common/log/LogRecord.h"
#include "win-common/login/AuthenticationCommon.h"
#include "win-common/pipe/ConnectionStatus.h"
#include "win-common/thread/ThreadHelper.h"

namespace QLAGENT {

class Authentication::Impl : public QLCOMMON::AuthenticationCommon {
public:
    // The base connection is made here, reporting to owner.
    Impl(Authentication* owner, Parts parts);
    // Stops the loop when it still runs and the base connection.
    ~Impl() override;

    void Start();
    void Stop();
    int32_t SendMsg(int32_t msg);
    QLCOMMON::IBaseConnection& GetBaseConnection() { return *m_base_connection; }
    int32_t CheckSslCert(const QLCOMMON::ProxyInfo& proxy, const QLCOMMON::UrlInfo& url, std::wstring* message);
    void MsgLoop();
    void Login();

    void Logout() override;
    void OnLoginSucceeded(const QLCOMMON::Json& response) override;
    void OnLoginFailed(const QLCOMMON::QLException& e) override;
    void OnLoginFailed(const QLCOMMON::Exception& e, const std::string& serverCode, const std::string& serverMessage,
                       const QLCOMMON::ProxyInfo& proxy, const std::wstring& apiPath) override;

    bool IsStopRequested() const { return m_stop; }
    void SetStopRequested(bool value);
    bool IsEnableLoginMsgTimer() const { return m_enable_login_msg_timer; }
    int32_t GetIncorrectUsrPassCount() const { return m_incorrect_usr_pass_count; }
    std::deque<int32_t> GetMsgQueue();

private:
    // The running loop's own values, set once per loop start.
    struct LoopState {
        int32_t authRetryCount = 0;
        int32_t maxReconnectCount = 0;
        uint32_t waitSec = 1;  // W: a retry waits W to 2W - 1 seconds
        uint64_t nextTime = 0; // clock time of the next automatic attempt
    };

    // Step of the loop: the oldest code, or none after an idle wait or when
    // the loop is to end (stopped with an empty queue: *end set).
    bool NextMessage(int32_t& msg, bool& end);
    void HandleLogin(LoopState& state);
    void ScheduleRetry(LoopState& state);
    LoopState ReadLoopSettings();

    // The proxy to the URL; direct without a resolver.
    QLCOMMON::ProxyInfo ProxyFor(const std::string& url);

    // The status posts; skipped without a status broadcast.
    void PostKeepingError(QLCOMMON::ConnectionStatus state);
    void Remember(int32_t number, const std::wstring& text);

    Authentication* const m_owner;
    const std::wstring m_rest_path{L"/api/v1/auth/users/ql-agent"};
    const std::shared_ptr<QLCOMMON::IBaseConnection> m_base_connection;
    // Written and read on the loop thread; atomic for the accessor.
    std::atomic<int32_t> m_incorrect_usr_pass_count{0};
    QLCOMMON::ThreadHelper m_thread;
    std::mutex m_thread_lock; // one Start or Stop at a time: a Stop returns after the join
    bool m_started = false;
    std::atomic<int32_t> m_result{0};
    std::atomic<bool> m_stop{false};
    std::deque<int32_t> m_queue;
    std::mutex m_queue_mutex;
    // Wakes the idle loop early for a new message or a stop.
    std::condition_variable m_queue_wakeup;
    std::atomic<bool> m_enable_login_msg_timer{false};

    const std::shared_ptr<ILoginStatus> m_status;
    const std::shared_ptr<IRemoteConnections> m_remote_connections;
    const std::shared_ptr<LoginClock> m_clock;
    std::function<uint32_t()> m_random;
    const std::function<Retry()> m_retry;
    const std::function<QLCOMMON::ProxyInfo(const std::string& url)> m_proxy_for;
};

} // namespace QLAGENT
