#pragma once
// The updater's state and threads. The flags and times are atomic; the texts,
// the proxy and the checking flag are guarded by m_lock; the thread slots by
// m_threads_lock, which is never taken by the updater's own threads, so a
// start may hold it while it waits for a finished check thread to end.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "agent/QLClientUpdater.h"
#include "win-common/settings/CfgKeys.h"

namespace QLCOMMON {

class QLClientUpdater::Impl {
public:
    // The most bytes of an update description; a longer one fails the check.
    static constexpr size_t kMaxDescriptionBytes = size_t{1024} * 1024;

    Impl(std::shared_ptr<IHttpClient> http, std::shared_ptr<UpdaterClock> clock, std::string tempBase);
    virtual ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    virtual int32_t StartAutoUpdate(QLClientUpdater* owner, RemoteConnectionTest test, ResultCallback onResult);
    virtual int32_t StartCheckForUpdates(QLClientUpdater* owner, bool force, ResultCallback onResult);
    virtual void Stop();
    virtual int32_t CheckForUpdates(QLClientUpdater* owner, ClientUpdateInfoItem* item);
    virtual uint32_t UpdateClient(const ClientUpdateInfoItem& item, const ProgressCallback& progress,
                                  const HookCallback& hook);

    bool GetEnableAutoUpdate() const { return m_enable.load(); }
    void SetEnableAutoUpdate(bool enable) { m_enable.store(enable); }
    int64_t GetAutoUpdateLastCheck() const { return m_last_check.load(); }
    void SetAutoUpdateLastCheck(int64_t seconds) { m_last_check.store(seconds); }
    int64_t GetAutoUpdateCheckInterval() const { return m_interval.load(); }
    void SetAutoUpdateCheckInterval(int64_t seconds);
    std::string GetAutoUpdateUri() const;
    void SetAutoUpdateUri(const std::string& uri);
    void SetAppName(const std::wstring& name);
    void SetPlatform(const std::wstring& platform);
    void SetCurrentVersion(const std::wstring& version);
    void SetInstallerArgs(const std::wstring& args);
    void SetProxy(const ProxyInfo& proxy);
    void SetUpdateSigner(const CfgKeys::SignerDigest& digest);

private:
    void AutoUpdateThread(QLClientUpdater* owner, const RemoteConnectionTest& test, const ResultCallback& onResult);
    void CheckThread(QLClientUpdater* owner, bool force, const ResultCallback& onResult);
    // One check and its result callback; whatever either throws is logged.
    void RunCheck(QLClientUpdater* owner, const ResultCallback& onResult);
    // Sets the last check to now when it was never set; only in memory.
    void InitLastCheck();
    // Fetches the description into text: 0, E_ABORT or the failure's result.
    int32_t DownloadDescription(const std::string& uri, const ProxyInfo& proxy, std::string& text);
    // Picks the newest entry of this program and platform from the text.
    int32_t PickEntry(const std::string& text, const std::wstring& appName, const std::wstring& platform,
                      const std::wstring& version, ClientUpdateInfoItem* item);
    // False (and the wake-up flag set) once Stop was asked for.
    bool WaitTick();

    std::shared_ptr<IHttpClient> m_http;
    std::shared_ptr<UpdaterClock> m_clock;
    std::atomic<bool> m_enable{false};
    std::atomic<int64_t> m_last_check{0};
    std::atomic<int64_t> m_interval;
    std::atomic<bool> m_stop{false};
    // A requested check has started and its result callback has not returned.
    std::atomic<bool> m_pending{false};

    mutable std::recursive_mutex m_lock;
    bool m_checking = false;
    std::string m_uri;
    std::wstring m_app_name;
    std::wstring m_platform;
    std::wstring m_current_version;
    std::wstring m_installer_args;
    ProxyInfo m_proxy;
    CfgKeys::SignerDigest m_signer;
    // Where the private temporary folder of the installers is made; empty: the system's.
    const std::string m_temp_base;

    std::mutex m_wake_lock;
    std::condition_variable m_wake;

    std::mutex m_threads_lock;
    std::thread m_periodic_thread;
    std::thread m_check_thread;
};

} // namespace QLCOMMON
