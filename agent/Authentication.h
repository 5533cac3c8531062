#pragma once
// The login side of the service. Every login, logout and retry decision runs
// on one thread of its own, the login/logout message loop; other threads only
// post message codes into its queue (SendMsg). A failed attempt in the
// login-and-retry mode is repeated after a randomised wait until it succeeds,
// is stopped, or the login server refused the account too often.
//
// A thin facade over Impl: every operation forwards to it, and the loop calls
// back through the facade's virtual operations.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "agent/ILoginMessages.h"
#include "agent/ILoginSession.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {
class Exception;
class IBaseConnection;
class ILoginHttp;
class ILoginSettings;
class Json;
class QLException;
} // namespace QLCOMMON

namespace QLAGENT {

class ILoginStatus;
class IRemoteConnections;
class LoginClock;

class Authentication : public ILoginMessages, public ILoginSession {
public:
    // Makes the base connection of this login object, which reports to it.
    using BaseConnectionMaker = std::function<std::shared_ptr<QLCOMMON::IBaseConnection>(ILoginMessages& login)>;

    // How often a refused account is tried again and how long a retry waits
    // (MaxReconnectCount, WaitReconnectSec); the values without the service's
    // settings.
    struct Retry {
        int32_t maxReconnectCount = 0;
        int32_t waitReconnectSec = 1;
    };

    // What the login works with. status and remoteConnections may be null (no
    // application manager: nothing is posted or stopped); a null clock or an
    // empty random source takes the system's. settings are read at each step
    // that uses them (null: every login fails as one without settings), retry
    // at each start of the loop (empty: the values without settings), and
    // proxyFor names the proxy to a URL at each login and each start of the
    // base connection (empty: direct).
    struct Parts {
        std::shared_ptr<QLCOMMON::ILoginHttp> http;
        std::shared_ptr<QLCOMMON::ILoginSettings> settings;
        std::function<Retry()> retry;
        std::function<QLCOMMON::ProxyInfo(const std::string& url)> proxyFor;
        BaseConnectionMaker makeBaseConnection;
        std::shared_ptr<ILoginStatus> status;
        std::shared_ptr<IRemoteConnections> remoteConnections;
        std::shared_ptr<LoginClock> clock;
        std::function<uint32_t()> random;
    };

    explicit Authentication(Parts parts);
    // Stops a loop still running, so that no thread outlives the object.
    ~Authentication() override;

    Authentication(const Authentication&) = delete;
    Authentication& operator=(const Authentication&) = delete;

    // Starts the loop thread; returns once it runs. Throws std::system_error
    // when the thread cannot be made. Called once.
    virtual void Start();
    // Refuses further messages and returns when the loop has handled those
    // queued and ended.
    virtual void Stop();
    // Posts a code; the queue length after the push, or -1 when refused (after
    // Stop, or code 11 while the retry mode is on).
    int32_t SendMsg(int32_t msg) override;
    virtual QLCOMMON::IBaseConnection& GetBaseConnection();
    bool IsLoggedIn() override;
    std::string GetGatewayUri() override;
    std::string GetBaseConnectionId() override;
    // 0 for a URL that is not https, else the certificate pre-check's result.
    int32_t CheckSslCert(const QLCOMMON::ProxyInfo& proxy, const QLCOMMON::UrlInfo& url,
                         std::wstring* message) override;
    bool OnSslCertError(int32_t result, const std::wstring& message) override;
    virtual void MsgLoop();
    virtual void Login();
    virtual void Logout();
    virtual void OnLoginSucceeded(const QLCOMMON::Json& response);
    virtual void OnLoginFailed(const QLCOMMON::QLException& e);
    virtual void OnLoginFailed(const QLCOMMON::Exception& e, const std::string& serverCode,
                               const std::string& serverMessage, const QLCOMMON::ProxyInfo& proxy,
                               const std::wstring& apiPath);
    virtual bool IsStopRequested();
    virtual void SetStopRequested(bool value);
    virtual bool IsEnableLoginMsgTimer();
    virtual int32_t GetIncorrectUsrPassCount();
    virtual std::deque<int32_t> GetMsgQueue();

    class Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace QLAGENT
