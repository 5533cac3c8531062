#pragma once
// Installs an update that a check found: downloads the installer named by the
// entry's "uri" into the private temporary folder, and its detached signature
// from "uri" + ".p7s" beside it, checks that the pinned signer signed it, and
// starts it without waiting. One installation at a time, across processes:
// a second one fails as a file that cannot be written.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agent/IClientUpdater.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/settings/CfgKeys.h"
#include "win-common/util/ClientUpdateInfoItem.h"

namespace QLPLATFORM {
class InstallerFile;
}

namespace QLCOMMON {

class IHttpClient;

class ClientInstaller {
public:
    struct Setup {
        std::shared_ptr<IHttpClient> http;
        ProxyInfo proxy;
        // Used when the entry has no "option".
        std::wstring installerArgs;
        // The entry's "option" counts only from a description that came over
        // https or from this machine.
        bool optionAllowed = false;
        CfgKeys::SignerDigest signer{};
        // Where the private temporary folder is made; empty: $TMPDIR or /tmp.
        std::string tempBase;
        // Set by Stop: ends a running download at its next block.
        const std::atomic<bool>* stop = nullptr;
        // The updater, named in the log lines.
        const void* self = nullptr;
    };

    explicit ClientInstaller(Setup setup);

    // 0 once the installer runs; E_ABORT when a stop ended the download;
    // E_FAIL for a bad address, a failed download or file, a refused
    // signature; the launch's errno when the installer could not be started.
    uint32_t Install(const ClientUpdateInfoItem& item, const QLAGENT::IClientUpdater::ProgressCallback& progress);

    // The installer's argument vector: its path, then args split on blanks and tabs.
    static std::vector<std::string> CommandLine(const std::string& path, const std::wstring& args);

private:
    int32_t DownloadInstaller(const std::string& uri, QLPLATFORM::InstallerFile& file,
                              const QLAGENT::IClientUpdater::ProgressCallback& progress);
    int32_t DownloadSignature(const std::string& uri, const std::string& path);
    uint32_t Launch(QLPLATFORM::InstallerFile& file, const std::string& path, const ClientUpdateInfoItem& item);
    [[noreturn]] void WriteFailed(int error) const;
    void Notify186(const std::string& path) const;

    Setup m_setup;
};

} // namespace QLCOMMON
