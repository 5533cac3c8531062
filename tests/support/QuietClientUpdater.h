#pragma once
// An updater for tests whose subject only needs one to be there: it takes its
// parameters and drops them, starts no periodic check, installs nothing and
// reports no last check. Tests derive from it to script the calls they watch.

#include <cstdint>
#include <string>

#include "agent/IClientUpdater.h"

namespace QLTEST {

class QuietClientUpdater : public QLAGENT::IClientUpdater {
public:
    void SetEnableAutoUpdate(bool) override {}
    void SetAutoUpdateCheckInterval(int64_t) override {}
    void SetAutoUpdateLastCheck(int64_t) override {}
    void SetAppName(const std::wstring&) override {}
    void SetPlatform(const std::wstring&) override {}
    void SetAutoUpdateUri(const std::wstring&) override {}
    void SetCurrentVersion(const std::wstring&) override {}
    void SetInstallerArgs(const std::wstring&) override {}
    void SetProxy(const QLCOMMON::ProxyInfo&) override {}
    void SetUpdateSigner(const QLCOMMON::CfgKeys::SignerDigest&) override {}
    int64_t GetAutoUpdateLastCheck() override { return 0; }
    void StartAutoUpdate(RemoteConnectionTest, ResultCallback) override {}
    int32_t StartCheckForUpdates(bool, ResultCallback) override { return 0; }
    uint32_t UpdateClient(const QLCOMMON::ClientUpdateInfoItem&, ProgressCallback, HookCallback) override { return 0; }
};

} // namespace QLTEST
