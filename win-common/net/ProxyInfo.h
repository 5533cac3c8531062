#pragma once
// The HTTP proxy of one connection; an empty host means a direct connection.
// The password is clear text in memory and must never reach a log.

#include <string>

#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

class ProxyInfo : public UrlInfo {
public:
    // Whether the proxy can be used: true when none is set or when one of its
    // addresses accepts a TCP connection (each tried for at most 1 second).
    bool CheckProxyConnect() const;

    std::string user;
    std::string password;
};

} // namespace QLCOMMON
