#pragma once
// The base of the service's login object. The common library reads one result
// of the last login from it, the gateway address, to name the gateway in
// messages; the login logic builds on this class.
//
// The process-wide instance is reached only through a lock of its own, which
// the destructor takes to unregister the object: a reader either sees no
// instance or copies the address while the object is still whole, never a
// dangling pointer. The login logic must therefore not destroy the object
// while it holds m_lock.

#include <mutex>
#include <string>

namespace QLCOMMON {

class AuthenticationCommon {
public:
    AuthenticationCommon();
    virtual ~AuthenticationCommon();

    AuthenticationCommon(const AuthenticationCommon&) = delete;
    AuthenticationCommon& operator=(const AuthenticationCommon&) = delete;

    // The gateway URI (UTF-8) of the last successful login of the process's
    // login object; empty while no login object exists or none has logged in.
    static std::string GetInstanceGatewayUri();

    std::string GetGatewayUri();
    void SetGatewayUri(const std::string& uri);

protected:
    // Guards the login results; re-entrant for the login logic.
    std::recursive_mutex m_lock;
    std::string m_gateway_uri;

private:
    static std::mutex s_instanceLock;
    static AuthenticationCommon* s_instance;
};

} // namespace QLCOMMON
