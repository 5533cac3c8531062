#pragma once
// What the proxy import found: a script address and a proxy address, each with
// the flag that says it is in use.

#include <string>

#include "win-common/net/UrlInfo.h"

namespace QLAGENTGUI {

struct InternetProxySettings {
    bool autoConfig = false;
    std::string autoConfigUrl; // UTF-8
    bool proxyEnable = false;
    QLCOMMON::UrlInfo proxyAddress;
};

} // namespace QLAGENTGUI
