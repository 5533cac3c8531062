#pragma once
// The gateway base stream as the login sees it: started after every accepted
// login with what the login server answered, stopped at every logout, and
// asked whether it came up.

#include <string>

#include "win-common/net/ProxyInfo.h"

namespace QLCOMMON {

class IBaseConnection {
public:
    virtual ~IBaseConnection() = default;

    // Opens the stream to the gateway and waits a short while for it to come
    // up; reports its own failures and never throws.
    virtual void Start(const std::string& gatewayUri, const std::string& token, const ProxyInfo& proxy,
                       const std::string& baseConnectionId) = 0;
    // Returns once the stream and its threads have ended; safe when nothing runs.
    virtual void Stop() = 0;
    virtual bool IsConnect() = 0;
};

} // namespace QLCOMMON
