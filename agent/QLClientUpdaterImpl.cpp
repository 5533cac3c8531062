/*
 * Runs the update checks of one program and hands a chosen update to the installer. A periodic
 * thread looks at the schedule on each clock tick and a one-shot thread serves a request; both go
 * through RunCheck to the owner's CheckForUpdates. The check downloads the description, parses it
 * and picks the newest matching entry, and a flag under m_lock lets only one run at a time.
 * Settings are copied under that lock before slow work, so setters do not wait for a download.
 * Stop raises one flag that the tick wait and the download both read, then joins the threads.
 */
#include "agent/QLClientUpdaterImpl.h"

#include <new>
#include <system_error>
#include <utility>

#include "agent/ClientInstaller.h"
#include "agent/UpdateCheckFailure.h"
#include "agent/UpdateSchedule.h"
#include "agent/UpdaterClock.h"
#include "platform/AsciiText.h"
#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/http/IHttpClient.h"
#include "win-common/log/Log.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/net/LoopbackHost.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/update/ClientUpdateInfo.h"
#include "win-common/util/Version.h"

namespace QLCOMMON {

namespace {

void LogHere(LogLevel level, LogRecord record, const void* self)
{
    Log(level, record.AddCaller(self));
}

// Starts body on a new thread and returns once that thread runs.
template <class Body>
std::thread Launch(Body body)
{
    std::mutex lock;
    std::condition_variable started;
    bool running = false;
    // The body moves into the thread's own closure and may outlive this call. The lock, the
    // condition and the flag are the starter's locals, borrowed only until the signal is given.
    std::thread thread([&lock, &started, &running, body = std::move(body)]() mutable {
        {
            // Signalled under the lock: the starter, and with it the lock and
            // the condition, cannot go before this block ends.
            std::lock_guard guard(lock);
            running = true;
            started.notify_one();
        }
        // Runs after the lock is released: under it the starter would sleep until the body ended,
        // and by now the borrowed locals may be gone.
        body();
    });
    std::unique_lock guard(lock);
    // The predicate covers a thread that signalled before this wait began, as well as a spurious
    // wake-up.
    started.wait(guard, [&running] { return running; });
    return thread;
}

// The description may come over https from anywhere, over plain http only
// from this machine: anything else could be answered by whoever sits on the
// way. Judged from the address's own text.
bool IsSafeUri(const std::string& uri)
{
    // The length tests demand at least one character behind the scheme, which takes 8 characters
    // for https and 7 for http. An empty address fails both, so a check with no address set is
    // refused.
    const bool https = uri.size() > 8 && QLPLATFORM::AsciiText::StartsWithNoCase(uri, "https://");
    const bool http = uri.size() > 7 && QLPLATFORM::AsciiText::StartsWithNoCase(uri, "http://");
    return https || (http && IsLoopbackHost(UrlInfo(uri, -1).GetHost()));
}

// Turns a refused address into an exception, so that DownloadDescription handles it in the same
// catch as a failed download.
void RequireSafeUri(const std::string& uri, const void* self)
{
    if (IsSafeUri(uri)) {
        return;
    }
    LogHere(LOG_ERROR, LogRecord("Update address is neither https nor plain http to a loopback host.").Add("uri", uri),
            self);
    throw Exception(RC_000_009, "AutoUpdateUri", 0);
}

} // namespace

QLClientUpdater::Impl::Impl(std::shared_ptr<IHttpClient> http, std::shared_ptr<UpdaterClock> clock,
                            std::string tempBase)
    : m_http(std::move(http)), m_clock(std::move(clock)), m_interval(UpdateSchedule::kDefaultInterval),
      m_signer(CfgKeys().m_update_signer_sha256), m_temp_base(std::move(tempBase))
{
}

// Destroying a joinable std::thread ends the process, so the threads are joined before the members
// go. From a destructor the call reaches this class's Stop, even where a subclass overrides it.
QLClientUpdater::Impl::~Impl()
{
    Stop();
}

void QLClientUpdater::Impl::SetAutoUpdateCheckInterval(int64_t seconds)
{
    // A value outside the limits is moved to the nearer one, not refused: 3600 is stored as 86400.
    m_interval.store(UpdateSchedule::ClampInterval(seconds));
}

std::string QLClientUpdater::Impl::GetAutoUpdateUri() const
{
    std::lock_guard guard(m_lock);
    return m_uri;
}

void QLClientUpdater::Impl::SetAutoUpdateUri(const std::string& uri)
{
    std::lock_guard guard(m_lock);
    m_uri = uri;
}

void QLClientUpdater::Impl::SetAppName(const std::wstring& name)
{
    std::lock_guard guard(m_lock);
    m_app_name = name;
}

void QLClientUpdater::Impl::SetPlatform(const std::wstring& platform)
{
    std::lock_guard guard(m_lock);
    m_platform = platform;
}

void QLClientUpdater::Impl::SetCurrentVersion(const std::wstring& version)
{
    std::lock_guard guard(m_lock);
    m_current_version = version;
}

void QLClientUpdater::Impl::SetInstallerArgs(const std::wstring& args)
{
    std::lock_guard guard(m_lock);
    m_installer_args = args;
}

void QLClientUpdater::Impl::SetProxy(const ProxyInfo& proxy)
{
    std::lock_guard guard(m_lock);
    m_proxy = proxy;
}

void QLClientUpdater::Impl::SetUpdateSigner(const CfgKeys::SignerDigest& digest)
{
    std::lock_guard guard(m_lock);
    m_signer = digest;
}

// Zero stands for never checked. The exchange succeeds only from zero, so a time set by the owner
// stays even when it arrives between the two steps. Without a stored time the interval counts from
// the first start and not from 1970.
void QLClientUpdater::Impl::InitLastCheck()
{
    const int64_t now = m_clock->Now();
    int64_t never = 0;
    if (m_last_check.compare_exchange_strong(never, now)) {
        LogRecord record("Initialized auto update last check time.");
        record.Add("from_epoch", static_cast<long long>(now)).Add("EnableAutoUpdate", m_enable.load());
        LogHere(LOG_DEBUG, record, this);
    }
}

int32_t QLClientUpdater::Impl::StartAutoUpdate(QLClientUpdater* owner, RemoteConnectionTest test,
                                               ResultCallback onResult)
{
    if (owner == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard guard(m_threads_lock);
    // The slot stays joinable from the first start until Stop empties it, which makes it the mark
    // of a started periodic check.
    if (m_stop.load() || m_periodic_thread.joinable()) {
        return S_FALSE;
    }
    InitLastCheck();
    m_periodic_thread = Launch([this, owner, test = std::move(test), onResult = std::move(onResult)] {
        AutoUpdateThread(owner, test, onResult);
    });
    return S_OK;
}

int32_t QLClientUpdater::Impl::StartCheckForUpdates(QLClientUpdater* owner, bool force, ResultCallback onResult)
{
    if (owner == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard guard(m_threads_lock);
    if (m_stop.load()) {
        return E_ABORT;
    }
    // The slot keeps a finished thread until it is joined, and assigning over a joinable
    // std::thread would end the process. While m_pending is set the check may still be downloading
    // or in its callback, so the request is turned down instead of waiting.
    if (m_check_thread.joinable()) {
        if (m_pending.load()) {
            return S_FALSE;
        }
        // Its outcome is handed over: the thread only has to return.
        m_check_thread.join();
    }
    InitLastCheck();
    // Raised before the launch: a quick check lowers the flag at its end, and raising it
    // afterwards would leave it set with no check behind it.
    m_pending.store(true);
    try {
        m_check_thread =
            Launch([this, owner, force, onResult = std::move(onResult)] { CheckThread(owner, force, onResult); });
    } catch (...) {
        m_pending.store(false);
        throw;
    }
    return S_OK;
}

void QLClientUpdater::Impl::Stop()
{
    {
        // WaitTick holds this lock while it tests the flag. Without it the flag and the
        // notification could both fall between that test and the sleep, and the thread would
        // notice the stop only after a whole tick.
        std::lock_guard guard(m_wake_lock);
        m_stop.store(true);
    }
    m_wake.notify_all();
    std::thread check;
    std::thread periodic;
    {
        // The threads are taken out under the lock but joined outside it, so a start that comes
        // meanwhile is refused at once. A second Stop finds empty slots and joins nothing.
        std::lock_guard guard(m_threads_lock);
        check = std::move(m_check_thread);
        periodic = std::move(m_periodic_thread);
    }
    if (check.joinable()) {
        check.join();
    }
    if (periodic.joinable()) {
        periodic.join();
    }
}

bool QLClientUpdater::Impl::WaitTick()
{
    std::unique_lock guard(m_wake_lock);
    // wait_for returns the flag's value, so a tick that runs out gives true here and a stop gives
    // false.
    return !m_wake.wait_for(guard, m_clock->Tick(), [this] { return m_stop.load(); });
}

void QLClientUpdater::Impl::AutoUpdateThread(QLClientUpdater* owner, const RemoteConnectionTest& test,
                                             const ResultCallback& onResult)
{
    LogHere(LOG_DEBUG, LogRecord("Waiting for check timing."), this);
    while (WaitTick()) {
        // Read afresh on each tick, so a changed interval or a requested check made meanwhile
        // counts without a restart.
        const int64_t last = m_last_check.load();
        const int64_t interval = m_interval.load();
        const int64_t now = m_clock->Now();
        // The test callback comes last and is asked only when a check is enabled and due. While it
        // answers true the check is put off, not dropped: the last check time stays, and the next
        // tick asks again.
        if (!m_enable.load() || !UpdateSchedule::IsDue(now, last, interval) || test()) {
            continue;
        }
        LogRecord record("Checking for updates.");
        record.Add("next_check_time", static_cast<long long>(UpdateSchedule::NextCheck(last, interval)))
            .Add("from_epoch", static_cast<long long>(now));
        LogHere(LOG_INFO, record, this);
        RunCheck(owner, onResult);
    }
}

void QLClientUpdater::Impl::CheckThread(QLClientUpdater* owner, bool force, const ResultCallback& onResult)
{
    // Declared first and so destroyed last: m_pending falls only after the callback has returned,
    // on either way out.
    struct Handed {
        std::atomic<bool>& pending;
        ~Handed() { pending.store(false); }
    } handed{m_pending};
    // Taken once, so that the log lines show the very values the decision used.
    const int64_t last = m_last_check.load();
    const int64_t interval = m_interval.load();
    const int64_t now = m_clock->Now();
    const bool enabled = m_enable.load();
    const auto items = [&](LogRecord& record) -> LogRecord& {
        return record.Add("next_check_time", static_cast<long long>(UpdateSchedule::NextCheck(last, interval)))
            .Add("from_epoch", static_cast<long long>(now))
            .Add("force_check", force)
            .Add("EnableAutoUpdate", enabled);
    };
    LogRecord checking("Checking for updates.");
    LogHere(LOG_INFO, items(checking), this);
    // force overrides both the switch and the schedule. Without it a disabled or early request
    // ends in a log line, and onResult is not called.
    if ((enabled && UpdateSchedule::IsDue(now, last, interval)) || force) {
        RunCheck(owner, onResult);
        return;
    }
    LogRecord skipped("No need to check for updates.");
    LogHere(LOG_INFO, items(skipped), this);
}

void QLClientUpdater::Impl::RunCheck(QLClientUpdater* owner, const ResultCallback& onResult)
{
    try {
        // A fresh item for each check, so that an entry found earlier cannot show up in this
        // outcome. When the check itself throws, the callback is skipped.
        ClientUpdateInfoItem item;
        const int32_t result = owner->CheckForUpdates(&item);
        onResult(static_cast<uint32_t>(result), item);
    } catch (const std::exception& e) {
        LogHere(LOG_ERROR,
                LogRecord("Update check failed.").Add("what", e.what()).AddFunction("QLCOMMON::QLClientUpdater::Impl"),
                this);
    }
}

int32_t QLClientUpdater::Impl::CheckForUpdates(QLClientUpdater* owner, ClientUpdateInfoItem* item)
{
    if (owner == nullptr || item == nullptr) {
        return E_INVALIDARG;
    }
    std::wstring appName;
    std::wstring platform;
    std::wstring version;
    {
        std::lock_guard guard(m_lock);
        appName = m_app_name;
        platform = m_platform;
        version = m_current_version;
    }
    if (appName.empty() || platform.empty() || version.empty()) {
        return E_UNEXPECTED;
    }
    LogHere(LOG_INFO, LogRecord("Start checking for updates.").Add("EnableAutoUpdate", m_enable.load()), this);
    std::string uri;
    ProxyInfo proxy;
    {
        std::lock_guard guard(m_lock);
        // Testing and raising the flag within one hold of the lock keeps two threads from both
        // going on. The later one leaves the last check time alone.
        if (m_checking) {
            LogHere(LOG_INFO, LogRecord("Checking for updates is already running.").Add("running", m_checking), this);
            return S_FALSE;
        }
        m_checking = true;
        uri = m_uri;
        proxy = m_proxy;
    }
    // Lowers the flag on each way out, exceptions included. Left raised, it would turn away all
    // later checks with S_FALSE.
    struct Done {
        std::recursive_mutex& lock;
        bool& checking;
        ~Done()
        {
            std::lock_guard guard(lock);
            checking = false;
        }
    } done{m_lock, m_checking};

    // Stamped before the download, so a failed attempt counts too and the next periodic one waits
    // for the interval, not just for a tick.
    m_last_check.store(m_clock->Now());
    LogHere(LOG_DEBUG, LogRecord("Start downloading JSON.").Add("uri", uri), this);
    std::string text;
    if (const int32_t downloaded = DownloadDescription(uri, proxy, text)) {
        return downloaded;
    }
    LogHere(LOG_DEBUG, LogRecord("Json downloaded."), this);
    // The text ends at its first zero byte.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    try {
        return PickEntry(text, appName, platform, version, item);
    } catch (const QLException&) {
        return UpdateCheckFailure::FromDescription(text, this);
    } catch (const std::exception& e) {
        LogHere(LOG_ERROR, LogRecord("Update check failed.").Add("what", e.what()), this);
        return E_FAIL;
    }
}

int32_t QLClientUpdater::Impl::DownloadDescription(const std::string& uri, const ProxyInfo& proxy, std::string& text)
{
    bool oversize = false;
    int32_t result = S_OK;
    try {
        RequireSafeUri(uri, this);
        result = m_http->Download(uri, proxy, [&](const std::vector<unsigned char>& block, int64_t) -> uint32_t {
            // Asked once per block, so a stop takes effect when the next block arrives.
            if (m_stop.load()) {
                return static_cast<uint32_t>(E_ABORT);
            }
            // text never grows past the limit, so the subtraction cannot wrap. With 1,000,000 of
            // the 1,048,576 bytes held, a block of 48,576 still fits and one of 48,577 fails the
            // check.
            if (block.size() > kMaxDescriptionBytes - text.size()) {
                oversize = true;
                return static_cast<uint32_t>(E_FAIL);
            }
            try {
                text.append(block.begin(), block.end());
            } catch (const std::bad_alloc&) {
                const wchar_t* message = GetMessageString(TEXTID_NO_MEMORY);
                throw QLException(TEXTID_NO_MEMORY, message != nullptr ? message : L"");
            }
            return 0;
        });
    } catch (...) {
        return UpdateCheckFailure::FromDownload(std::current_exception(), uri, proxy, this);
    }
    // A stop is not an error: it returns before anything is logged as one.
    if (result == E_ABORT) {
        return E_ABORT;
    }
    if (oversize) {
        LogRecord record("Update description is too large.");
        record.Add("limit", static_cast<unsigned long>(kMaxDescriptionBytes)).Add("uri", uri);
        LogHere(LOG_ERROR, record, this);
        return E_FAIL;
    }
    return S_OK;
}

int32_t QLClientUpdater::Impl::PickEntry(const std::string& text, const std::wstring& appName,
                                         const std::wstring& platform, const std::wstring& version,
                                         ClientUpdateInfoItem* item)
{
    ClientUpdateInfo info;
    const int32_t parsed = info.Parse(text);
    LogHere(LOG_DEBUG, LogRecord("Parsed the Json.").Add("err", LogRecord::ErrorNumber{static_cast<uint32_t>(parsed)}),
            this);
    // best starts as the running version, so an entry must be strictly newer than that and than
    // the matches before it. With 2.0 running, offers of 2.1, 2.3 and 2.2 copy 2.1, then 2.3, and
    // pass over 2.2. A lone offer of 2.0 leaves the item untouched and the result 0.
    Version best;
    if (parsed != 0 || best.Parse(version.c_str()) != S_OK) {
        return UpdateCheckFailure::FromDescription(text, this);
    }
    int32_t result = S_OK;
    for (const ClientUpdateInfoItem& candidate : info.GetItems()) {
        if (candidate.application != appName || candidate.platform != platform) {
            continue;
        }
        Version offered;
        // Only matching entries are parsed, so an unreadable version of another program does not
        // matter. One in a matching entry ends the search, and its code becomes the result.
        result = offered.Parse(candidate.ver.c_str());
        if (result != S_OK) {
            break;
        }
        if (offered.Compare(best) > 0) {
            *item = candidate;
            best = offered;
        }
    }
    LogHere(LOG_INFO,
            LogRecord("Checked for updates.").Add("err", LogRecord::ErrorNumber{static_cast<uint32_t>(result)}), this);
    return result;
}

uint32_t QLClientUpdater::Impl::UpdateClient(const ClientUpdateInfoItem& item, const ProgressCallback& progress,
                                             const HookCallback&)
{
    ClientInstaller::Setup setup;
    setup.http = m_http;
    setup.tempBase = m_temp_base;
    // The installer gets the flag's address and not its value, so a stop that comes during the
    // installation can be seen there. This object must outlive the call.
    setup.stop = &m_stop;
    setup.self = this;
    {
        std::lock_guard guard(m_lock);
        setup.proxy = m_proxy;
        setup.installerArgs = m_installer_args;
        // The same test that a description download must pass, applied to the address set at this
        // moment.
        setup.optionAllowed = IsSafeUri(m_uri);
        setup.signer = m_signer;
    }
    return ClientInstaller(std::move(setup)).Install(item, progress);
}

} // namespace QLCOMMON
