#include "agent/ProxySetting.h"

#include "platform/ProxyAutoConfig.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENT {

using QLCOMMON::StringUtils;

namespace {

// The Windows error WinHttpGetProxyForUrl gives for each way a script can fail.
uint32_t WinHttpError(QLPLATFORM::PacStatus status)
{
    switch (status) {
    case QLPLATFORM::PacStatus::DownloadFailed:
        return QLCOMMON::ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
    case QLPLATFORM::PacStatus::TimedOut:
        return QLCOMMON::ERROR_WINHTTP_TIMEOUT;
    default:
        return QLCOMMON::ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT;
    }
}

} // namespace

QLCOMMON::ProxyInfo ProxySetting::GetProxyInfo(const std::string& url)
{
    QLCOMMON::ProxyInfo proxy;
    QLCOMMON::SettingCommon* store = QLCOMMON::SettingCommon::s_instance;
    if (store == nullptr) {
        return proxy;
    }
    store->SetHttpProxyAddress("");
    if (!store->GetHttpUseProxy()) {
        return proxy;
    }
    bool fromScript = false;
    if (store->GetHttpUseAutoProxySetup()) {
        const std::string scriptUrl = store->GetHttpAutoConfigUri();
        if (!scriptUrl.empty()) {
            const std::string entry = StringUtils::WstringToString(
                GetProxyForUrl(StringUtils::StringToWstring(scriptUrl), StringUtils::StringToWstring(url)));
            if (!entry.empty()) {
                store->SetHttpProxyAddress(entry);
                proxy.Parse(entry, -1);
                fromScript = true;
            }
        }
    }
    if (!fromScript && store->GetHttpUseManualProxySetup()) {
        proxy.Parse(store->GetHttpProxyHost(), -1);
        // A port of 0 (the default) keeps the port written in the host text.
        const int32_t port = store->GetHttpProxyPort();
        if (port != 0) {
            proxy.SetPort(port);
        }
    }
    if (store->GetHttpUserProxyAuth()) {
        proxy.user = store->GetHttpProxyUser();
        proxy.password = store->GetHttpProxyPass();
    }
    return proxy;
}

std::wstring ProxySetting::GetProxyForUrl(const std::wstring& scriptUrl, const std::wstring& url)
{
    const std::string narrowUrl = StringUtils::WstringToString(url);
    const QLPLATFORM::ProxyAutoConfig::Result result = QLPLATFORM::ProxyAutoConfig().FindProxyForUrl(
        StringUtils::WstringToString(scriptUrl), narrowUrl, QLCOMMON::UrlInfo(narrowUrl, -1).GetHost());
    if (result.status != QLPLATFORM::PacStatus::Ok) {
        QLCOMMON::Log(QLCOMMON::LOG_DEBUG, QLCOMMON::LogRecord("Failed to WinHttpGetProxyForUrl.")
                                               .Add("err", static_cast<unsigned int>(WinHttpError(result.status)))
                                               .Add("thread", QLCOMMON::LogRecord::ThreadId::Current()));
        return {};
    }
    // An empty list is the script's choice of a direct connection.
    for (const std::wstring& entry : StringUtils::Split(StringUtils::StringToWstring(result.proxyList), L";")) {
        if (IsProxyReachable(entry)) {
            return entry;
        }
    }
    return {};
}

bool ProxySetting::IsProxyReachable(const std::wstring& proxy)
{
    QLCOMMON::ProxyInfo candidate;
    candidate.Parse(StringUtils::WstringToString(proxy), -1);
    return candidate.CheckConnect();
}

} // namespace QLAGENT
