#pragma once
// The HTTP proxy of one connection; an empty host means a direct connection.
// The password is clear text in memory and must never reach a log.

#include <string>

#include "net/UrlInfo.h"

namespace QLCOMMON {

class ProxyInfo : public UrlInfo {
public:
    std::string user;
    std::string password;
};

} // namespace QLCOMMON
