#include "agent/QLClientUpdater.h"

#include <utility>

#include "agent/QLClientUpdaterImpl.h"
#include "agent/UpdaterClock.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

QLClientUpdater::QLClientUpdater(std::shared_ptr<IHttpClient> http, std::shared_ptr<UpdaterClock> clock,
                                 std::string tempBase)
    : m_impl(std::make_shared<Impl>(std::move(http), clock ? std::move(clock) : std::make_shared<UpdaterClock>(),
                                    std::move(tempBase)))
{
}

QLClientUpdater::~QLClientUpdater()
{
    // The threads call back through this object: they end before it goes.
    m_impl->Stop();
}

void QLClientUpdater::StartAutoUpdate(RemoteConnectionTest test, ResultCallback onResult)
{
    m_impl->StartAutoUpdate(this, std::move(test), std::move(onResult));
}

int32_t QLClientUpdater::StartCheckForUpdates(bool force, ResultCallback onResult)
{
    return m_impl->StartCheckForUpdates(this, force, std::move(onResult));
}

void QLClientUpdater::Stop()
{
    m_impl->Stop();
}

int32_t QLClientUpdater::CheckForUpdates(ClientUpdateInfoItem* item)
{
    return m_impl->CheckForUpdates(this, item);
}

uint32_t QLClientUpdater::UpdateClient(const ClientUpdateInfoItem& item, ProgressCallback progress, HookCallback hook)
{
    return m_impl->UpdateClient(item, progress, hook);
}

bool QLClientUpdater::GetEnableAutoUpdate() const
{
    return m_impl->GetEnableAutoUpdate();
}

void QLClientUpdater::SetEnableAutoUpdate(bool enable)
{
    m_impl->SetEnableAutoUpdate(enable);
}

std::string QLClientUpdater::GetAutoUpdateUri() const
{
    return m_impl->GetAutoUpdateUri();
}

void QLClientUpdater::SetAutoUpdateUri(const std::wstring& uri)
{
    m_impl->SetAutoUpdateUri(StringUtils::WstringToString(uri));
}

int64_t QLClientUpdater::GetAutoUpdateLastCheck()
{
    return m_impl->GetAutoUpdateLastCheck();
}

void QLClientUpdater::SetAutoUpdateLastCheck(int64_t secondsSince1970)
{
    m_impl->SetAutoUpdateLastCheck(secondsSince1970);
}

int64_t QLClientUpdater::GetAutoUpdateCheckInterval() const
{
    return m_impl->GetAutoUpdateCheckInterval();
}

void QLClientUpdater::SetAutoUpdateCheckInterval(int64_t seconds)
{
    m_impl->SetAutoUpdateCheckInterval(seconds);
}

void QLClientUpdater::SetAppName(const std::wstring& name)
{
    m_impl->SetAppName(name);
}

void QLClientUpdater::SetPlatform(const std::wstring& platform)
{
    m_impl->SetPlatform(platform);
}

void QLClientUpdater::SetCurrentVersion(const std::wstring& version)
{
    m_impl->SetCurrentVersion(version);
}

void QLClientUpdater::SetInstallerArgs(const std::wstring& args)
{
    m_impl->SetInstallerArgs(args);
}

void QLClientUpdater::SetProxy(const ProxyInfo& proxy)
{
    m_impl->SetProxy(proxy);
}

void QLClientUpdater::SetUpdateSigner(const CfgKeys::SignerDigest& digest)
{
    m_impl->SetUpdateSigner(digest);
}

} // namespace QLCOMMON
