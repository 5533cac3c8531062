#include "agent/ProxySetting.h"

#include <utility>

#include "platform/ProxyAutoConfig.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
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

ProxySetting::ProxySetting(Store store) : m_store(std::move(store))
{
}

std::optional<ProxySetting::Settings> ProxySetting::Read() const
{
    return m_store.read ? m_store.read() : std::nullopt;
}

void ProxySetting::KeepAddress(const std::string& address) const
{
    if (m_store.keepAddress) {
        m_store.keepAddress(address);
    }
}

QLCOMMON::ProxyInfo ProxySetting::GetProxyInfo(const std::string& url)
{
    QLCOMMON::ProxyInfo proxy;
    std::optional<Settings> settings = Read();
    if (!settings) {
        return proxy;
    }
    KeepAddress("");
    if (!settings->useProxy) {
        return proxy;
    }
    bool fromScript = false;
    if (settings->useScript && !settings->scriptUri.empty()) {
        const std::string entry = StringUtils::WstringToString(
            GetProxyForUrl(StringUtils::StringToWstring(settings->scriptUri), StringUtils::StringToWstring(url)));
        if (!entry.empty()) {
            KeepAddress(entry);
            proxy.Parse(entry, -1);
            fromScript = true;
        }
        // The script may have taken seconds: the rest is taken as it stands now.
        settings = Read();
        if (!settings) {
            return proxy;
        }
    }
    if (!fromScript && settings->useManual) {
        proxy.Parse(settings->host, -1);
        // A port of 0 (the default) keeps the port written in the host text.
        if (settings->port != 0) {
            proxy.SetPort(settings->port);
        }
    }
    if (settings->useCredentials) {
        proxy.user = settings->user;
        proxy.password = settings->password;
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
