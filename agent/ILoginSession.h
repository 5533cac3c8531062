#pragma once
// What a remote connection asks of the login it belongs to. A logout stops the
// remote connections and the base connection whose thread starts them without
// holding the login's lock, so these may be asked from those threads at any time.

#include <cstdint>
#include <string>

#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLAGENT {

class ILoginSession {
public:
    virtual ~ILoginSession() = default;

    virtual bool IsLoggedIn() = 0;
    // The gateway URI and the base connection's session id of the current login.
    virtual std::string GetGatewayUri() = 0;
    virtual std::string GetBaseConnectionId() = 0;
    // The TLS pre-check of an https gateway: the certificate checker's result
    // number, with its report in message.
    virtual int32_t CheckSslCert(const QLCOMMON::ProxyInfo& proxy, const QLCOMMON::UrlInfo& url,
                                 std::wstring* message) = 0;
    // A certificate problem while the user has chosen to be asked: true goes on.
    virtual bool OnSslCertError(int32_t result, const std::wstring& message) = 0;
};

} // namespace QLAGENT
