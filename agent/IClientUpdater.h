#pragma once
// The client updater as the application manager drives it: its parameters at
// start-up, the periodic check with the manager's two callbacks, and the
// installation of an update the check found.

#include <cstdint>
#include <functional>
#include <string>

#include "win-common/net/ProxyInfo.h"
#include "win-common/settings/CfgKeys.h"
#include "win-common/util/ClientUpdateInfoItem.h"

namespace QLAGENT {

class IClientUpdater {
public:
    // True: remote connections exist, do not check now.
    using RemoteConnectionTest = std::function<bool()>;
    // A check's result and what it found; the updater keeps the return value.
    using ResultCallback = std::function<uint32_t(uint32_t result, const QLCOMMON::ClientUpdateInfoItem& item)>;
    using ProgressCallback = std::function<uint32_t(int64_t current, int64_t contentLength)>;
    using HookCallback = std::function<uint32_t(uint32_t value)>;

    // Stops and joins the updater's threads.
    virtual ~IClientUpdater() = default;
    // Ends and joins the updater's threads while the owner is still whole: their
    // result callbacks use it. An updater without threads has nothing to do.
    virtual void Stop() {}

    virtual void SetEnableAutoUpdate(bool enable) = 0;
    virtual void SetAutoUpdateCheckInterval(int64_t seconds) = 0;
    virtual void SetAutoUpdateLastCheck(int64_t secondsSince1970) = 0;
    virtual void SetAppName(const std::wstring& name) = 0;
    virtual void SetPlatform(const std::wstring& platform) = 0;
    virtual void SetAutoUpdateUri(const std::wstring& uri) = 0;
    virtual void SetCurrentVersion(const std::wstring& version) = 0;
    virtual void SetInstallerArgs(const std::wstring& args) = 0;
    virtual void SetProxy(const QLCOMMON::ProxyInfo& proxy) = 0;
    // The SHA-256 of the only certificate whose signed installers are started.
    virtual void SetUpdateSigner(const QLCOMMON::CfgKeys::SignerDigest& digest) = 0;
    virtual int64_t GetAutoUpdateLastCheck() = 0;

    virtual void StartAutoUpdate(RemoteConnectionTest test, ResultCallback onResult) = 0;
    // A check that a tray program asked for, on a thread of its own (force: also
    // when automatic updates are off or the check is not due); 0 once that
    // thread runs. While an earlier requested check has not handed its outcome
    // over yet, nothing is started and S_FALSE comes back at once: the caller
    // never waits for a check or a download, and learns that no outcome will
    // come for this request.
    virtual int32_t StartCheckForUpdates(bool force, ResultCallback onResult) = 0;
    // Downloads, checks the signer of and starts the installer of the item; 0 once it runs.
    virtual uint32_t UpdateClient(const QLCOMMON::ClientUpdateInfoItem& item, ProgressCallback progress,
                                  HookCallback hook) = 0;
};

} // namespace QLAGENT
