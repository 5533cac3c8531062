#pragma once
// The base of the service's login object: one REST login against the login
// server (certificate pre-check, the login JSON, the POST, the answer), the
// local part of a logout, and the login state the rest of the service reads:
// the logged-in flag, the gateway address, the token and the id of the base
// connection of this login. Every failure of a login is caught inside DoLogin
// and handed to the OnLoginFailed operations; none leaves it.
//
// The common library reads one result of the last login, the gateway address,
// to name the gateway in messages. The process-wide instance is reached only
// through a lock of its own, which the destructor takes to unregister the
// object: a reader either sees no instance or copies the address while the
// object is still whole, never a dangling pointer. The login logic must
// therefore not destroy the object while it holds m_lock.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "win-common/json/Json.h"
#include "win-common/login/ILoginHttp.h"
#include "win-common/login/ILoginSettings.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

class Exception;
class QLException;

class AuthenticationCommon {
public:
    // http makes the network steps of DoLogin; without it (the objects that
    // only hold a gateway address) every login fails as an uninitialised request.
    // settings are read at each step that uses them; without them every login
    // fails as one without settings.
    explicit AuthenticationCommon(std::shared_ptr<ILoginHttp> http = nullptr,
                                  std::shared_ptr<ILoginSettings> settings = nullptr);
    virtual ~AuthenticationCommon();

    AuthenticationCommon(const AuthenticationCommon&) = delete;
    AuthenticationCommon& operator=(const AuthenticationCommon&) = delete;

    // The gateway URI (UTF-8) of the last successful login of the process's
    // login object; empty while no login object exists or none has logged in.
    static std::string GetInstanceGatewayUri();

    std::string GetGatewayUri();
    void SetGatewayUri(const std::string& uri);
    // The base connection's session id of the current login; empty when none.
    std::string GetBaseConnectionId();
    bool IsLoggedIn() const { return m_logged_in; }

    // A certificate problem that EnableSSLErrCancel lets through: true goes on
    // with the login.
    virtual bool OnSslCertError(int32_t result, const std::wstring& message);
    // The account object of the login body: "userName", "userPassword".
    virtual void SetAuthData(Json& authData);
    // The login body: application, system facts, a new base connection id and
    // the account.
    virtual void SetRequestBody(Json& body);
    // The common report of a failed login: a debug line and the user notice.
    virtual void OnLoginFailed(const QLException& e);
    // The common report of a failed login: the error line with the items its
    // reference code calls for. serverCode and serverMessage are those of a
    // 400 or 401 answer, else empty.
    virtual void OnLoginFailed(const Exception& e, const std::string& serverCode, const std::string& serverMessage,
                               const ProxyInfo& proxy, const std::wstring& apiPath);
    // Called after an accepted login with the login server's answer.
    virtual void OnLoginSucceeded(const Json& response);
    // The local logout: the login server is not called.
    virtual void Logout();

    // One login attempt against QLCoreAPIUri + path through proxy.
    void DoLogin(const ProxyInfo& proxy, const std::wstring& path);

    // The value of a server's code text, 0 for a text that is not a number
    // (leading digits are read as far as they go; out of the int32 range: 0).
    static int32_t ServerCodeValue(const std::string& code);

protected:
    // Clears the token and the base connection id and ends the session; the
    // logout lines are written when wasLoggedIn. Call with m_lock held.
    void EndSession(bool wasLoggedIn);
    // A standard exception that escaped an attempt: nothing may end the login
    // thread, so it is reported as a request that could not be made (an
    // allocation failure as such).
    void ReportUnexpected(const std::exception& e, const ProxyInfo& proxy, const std::wstring& apiPath);
    // A copy of the login server's base URI (QLCoreAPIUri); empty without settings.
    std::string CoreApiUri();

    // Guards the login results; re-entrant for the login logic.
    std::recursive_mutex m_lock;
    // Read without the lock (IsLoggedIn); written under it.
    std::atomic<bool> m_logged_in{false};
    std::string m_base_connection_id;
    std::string m_gateway_uri;
    std::string m_token;
    // Makes the network steps of a login; null for an address holder.
    const std::shared_ptr<ILoginHttp> m_http;
    // Null for an address holder.
    const std::shared_ptr<ILoginSettings> m_settings;

private:
    // The parts of DoLogin; each throws its failure as a coded exception.
    UrlInfo LoginServer();
    void PreCheck(const ProxyInfo& proxy, const UrlInfo& server);
    std::string Post(const ProxyInfo& proxy, const UrlInfo& server, const std::wstring& requestPath, const Json& body,
                     uint32_t& status);
    void Accept(const Json& answer, uint64_t started);

    static std::mutex s_instanceLock;
    static AuthenticationCommon* s_instance;
};

} // namespace QLCOMMON
