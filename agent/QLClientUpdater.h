#pragma once
// The client updater: a periodic check of the update description on a thread
// of its own, and the checks that tray programs ask for, each on a one-shot
// thread. A check fetches the description, picks this program's entry and
// reports it when its version is newer than the running one; the owner's
// result callback gets every outcome and decides whether to install.
//
// The threads call CheckForUpdates through this object, so that a subclass
// sees every check. Destruction stops and joins every thread of the updater;
// a subclass that overrides CheckForUpdates calls Stop in its own destructor.

#include <cstdint>
#include <memory>
#include <string>

#include "agent/IClientUpdater.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/util/ClientUpdateInfoItem.h"

namespace QLCOMMON {

class IHttpClient;
class UpdaterClock;

class QLClientUpdater : public QLAGENT::IClientUpdater {
public:
    // http: the client of every download. clock: the system clock with a
    // one-second tick when null. tempBase: where the private temporary folder
    // of downloaded installers is made; empty: $TMPDIR or /tmp.
    explicit QLClientUpdater(std::shared_ptr<IHttpClient> http, std::shared_ptr<UpdaterClock> clock = nullptr,
                             std::string tempBase = {});
    ~QLClientUpdater() override;
    QLClientUpdater(const QLClientUpdater&) = delete;
    QLClientUpdater& operator=(const QLClientUpdater&) = delete;

    // Starts the periodic check once; a second call starts nothing.
    void StartAutoUpdate(RemoteConnectionTest test, ResultCallback onResult) override;
    // 0 once the check's thread runs; S_FALSE when an earlier requested check
    // has not handed its outcome over yet (nothing is started); E_ABORT after Stop.
    int32_t StartCheckForUpdates(bool force, ResultCallback onResult) override;
    // Ends every thread of the updater (a running download within one block)
    // and joins them. Never from one of the updater's own threads.
    void Stop() override;
    // One check, on the calling thread: 0 when it completed (the item is filled
    // only when a newer version was found), S_FALSE while another check runs,
    // E_ABORT when Stop ended the download, a failure code otherwise.
    virtual int32_t CheckForUpdates(ClientUpdateInfoItem* item);
    uint32_t UpdateClient(const ClientUpdateInfoItem& item, ProgressCallback progress, HookCallback hook) override;

    virtual bool GetEnableAutoUpdate() const;
    void SetEnableAutoUpdate(bool enable) override;
    virtual std::string GetAutoUpdateUri() const;
    void SetAutoUpdateUri(const std::wstring& uri) override;
    int64_t GetAutoUpdateLastCheck() override;
    void SetAutoUpdateLastCheck(int64_t secondsSince1970) override;
    virtual int64_t GetAutoUpdateCheckInterval() const;
    // Held within 86400 and 2147483647 seconds.
    void SetAutoUpdateCheckInterval(int64_t seconds) override;
    void SetAppName(const std::wstring& name) override;
    void SetPlatform(const std::wstring& platform) override;
    void SetCurrentVersion(const std::wstring& version) override;
    void SetInstallerArgs(const std::wstring& args) override;
    void SetProxy(const ProxyInfo& proxy) override;
    void SetUpdateSigner(const CfgKeys::SignerDigest& digest) override;

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace QLCOMMON
