#pragma once
// Which HTTP proxy a connection to one URL goes through, from the proxy
// settings it reaches through its Store: none unless HttpUseProxy; the first
// reachable proxy that the automatic-configuration script names; else the
// manual proxy when HttpUseManualProxySetup; credentials with HttpUserProxyAuth.
// Each resolution starts afresh; only HttpProxyAddress is left behind.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "win-common/net/ProxyInfo.h"

namespace QLAGENT {

class ProxySetting {
public:
    // The proxy settings as they stand at one moment.
    struct Settings {
        bool useProxy = false;       // HttpUseProxy
        bool useScript = false;      // HttpUseAutoProxySetup
        std::string scriptUri;       // HttpAutoConfigUri
        bool useManual = false;      // HttpUseManualProxySetup
        std::string host;            // HttpProxyHost
        int32_t port = 0;            // HttpProxyPort
        bool useCredentials = false; // HttpUserProxyAuth
        std::string user;            // HttpProxyUser
        std::string password;        // HttpProxyPass
    };
    // How a resolution reaches the settings. read is asked at the start of each
    // resolution and again once a script has answered (the tray may have saved
    // new settings meanwhile); none while the program has no settings.
    // keepAddress takes what the script chose, or "" at the start
    // (HttpProxyAddress).
    struct Store {
        std::function<std::optional<Settings>()> read;
        std::function<void(const std::string&)> keepAddress;
    };

    explicit ProxySetting(Store store);
    virtual ~ProxySetting() = default;

    virtual QLCOMMON::ProxyInfo GetProxyInfo(const std::string& url);
    // The first reachable proxy ("host:port") that the script at scriptUrl names
    // for url; empty for a direct connection, a failed script or no reachable entry.
    virtual std::wstring GetProxyForUrl(const std::wstring& scriptUrl, const std::wstring& url);
    // A TCP connection to the proxy entry can be made (1 second per address).
    virtual bool IsProxyReachable(const std::wstring& proxy);

private:
    std::optional<Settings> Read() const;
    void KeepAddress(const std::string& address) const;

    const Store m_store;
};

} // namespace QLAGENT
