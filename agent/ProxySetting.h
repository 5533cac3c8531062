#pragma once
// Which HTTP proxy a connection to one URL goes through, from the proxy
// settings of the process's settings store: none unless HttpUseProxy; the first
// reachable proxy that the automatic-configuration script names; else the
// manual proxy when HttpUseManualProxySetup; credentials with HttpUserProxyAuth.
// Each resolution starts afresh; only HttpProxyAddress is left behind.

#include <string>

#include "win-common/net/ProxyInfo.h"

namespace QLAGENT {

class ProxySetting {
public:
    virtual ~ProxySetting() = default;

    virtual QLCOMMON::ProxyInfo GetProxyInfo(const std::string& url);
    // The first reachable proxy ("host:port") that the script at scriptUrl names
    // for url; empty for a direct connection, a failed script or no reachable entry.
    virtual std::wstring GetProxyForUrl(const std::wstring& scriptUrl, const std::wstring& url);
    // A TCP connection to the proxy entry can be made (1 second per address).
    virtual bool IsProxyReachable(const std::wstring& proxy);
};

} // namespace QLAGENT
