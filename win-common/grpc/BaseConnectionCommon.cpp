/*
 * Runs one gateway stream at a time as a sequence of gated steps: settings, certificate check,
 * request, receive thread, first message. Start works through them on the caller's thread; the
 * receive thread then loops over ReceivePacket and owns a second thread that writes pings. The
 * threads meet through the atomic flags and m_phase_lock, which decides whether a stop, a failure
 * or the connected state came first. Stop sets its flag, cancels the request, joins the threads
 * and only then releases the request, and that order must be kept. Failures of the start and of
 * the stream end in HandleError, whereas a failed ping is only reported.
 */
#include "win-common/grpc/BaseConnectionCommon.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <system_error>
#include <thread>

#include "win-common/error/Exception.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/IGRPCRequestBaseConnectionAgent.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/PreCheckFailure.h"
#include "win-common/messages/ProxyStatusText.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/messages/WriteInfoLine.h"
#include "win-common/text/WinFormat.h"
#include "win-common/tls/SslCertChecker.h"

namespace QLCOMMON {

namespace {

// Bounds how long Start blocks for a first message. Running out is not a failure: Start goes on to
// the connected state.
constexpr std::chrono::milliseconds kFirstPacketWait{2000};
// Serves both as the polling step of WaitForFirstPacket and as the pause before each ReceivePacket
// call.
constexpr std::chrono::milliseconds kReceivePause{1};

// StrRes texts of the connection's start and stop.
constexpr int kStartedText = 20;
constexpr int kStoppedText = 21;

// A name that did not resolve: the text raised for the user and the log line.
struct Unresolved {
    // Doubles as the exception's id, so HandleError and the notification see the same number that
    // selected the text.
    int textId;
    const char* line;
    const char* logId;
    const char* hostKey;
    const char* portKey;
};
constexpr Unresolved kServerUnresolved{TEXTID_SERVER_UNRESOLVED, "Host Name Resolve Failed.", LOGID_901_002,
                                       "serverUri", "serverPort"};
constexpr Unresolved kProxyUnresolved{TEXTID_PROXY_UNRESOLVED, "Proxy Name Resolve Failed.", LOGID_901_003, "proxyUri",
                                      "proxyPort"};

// Serves gateway and proxy alike, with the differences held in kind. The exception it throws is
// caught in Start, which notifies the user and calls HandleError, so nothing is reported here
// beyond the log line.
[[noreturn]] void RaiseUnresolved(const Unresolved& kind, const UrlInfo& address, const void* self)
{
    const std::wstring text = WinFormat::Format(GetMessageString(kind.textId), address.GetHost());
    Log(LOG_ERROR, LogRecord(kind.line)
                       .SetMessageId(kind.logId)
                       .Add(kind.hostKey, address.GetHost())
                       .Add(kind.portKey, address.GetPort())
                       .AddCaller(self));
    throw QLException(kind.textId, text);
}

// The steady clock keeps the deadline and the ping schedule unaffected when the system time is
// changed. The values only make sense compared with each other.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Report(const char* code, int32_t sub)
{
    ErrorMessage::Report(LogRecord().SetMessageId(code), std::wstring(), sub, 0, true);
}

} // namespace

BaseConnectionCommon::BaseConnectionCommon(CertificateCheck check, SettingsReader settings)
    : m_check(check ? std::move(check)
                    : [](const ProxyInfo& proxy, const UrlInfo& url,
                         std::wstring* report) { return SslCertChecker().Check(proxy, url, report); }),
      m_settings(std::move(settings))
{
}

// The subclass part is already destroyed here, so only this class's Stop can run. Stopping again
// after a subclass has done so finds no request and cancels nothing.
BaseConnectionCommon::~BaseConnectionCommon()
{
    Stop();
}

bool BaseConnectionCommon::IsConnect()
{
    return m_connected;
}

bool BaseConnectionCommon::OnSslCertError(int32_t, const std::wstring&)
{
    return true;
}

// An override runs while Start holds m_phase_lock. It must not call Stop, which locks the same
// non-recursive mutex, and should be brief because a failing stream waits for that lock too.
void BaseConnectionCommon::OnConnected()
{
}

void BaseConnectionCommon::Start(const std::string& gatewayUri, const std::string& token, const ProxyInfo& proxy,
                                 const std::string& baseConnectionId)
{
    // The old threads must have ended before the flags below are reset; otherwise a late failure
    // of the old stream could be taken for one of the new stream.
    Stop();
    Logger::WriteDebug(LOG_DEBUG, LogRecord("BaseConnectionCommon::Start").AddCaller(this));
    {
        std::lock_guard guard(m_phase_lock);
        // Stop has just left this flag set, so without the reset every later step would give up at
        // once.
        m_stop_requested = false;
        m_connected = false;
        m_stream_failed = false;
    }
    // The values are not kept: this only establishes that settings exist. Later steps read them
    // afresh.
    if (!ReadSettings()) {
        Fail(RC_000_009, 0, "name", "setting");
        return;
    }
    try {
        if (!CheckCertificate(gatewayUri, proxy)) {
            return;
        }
    } catch (const QLException& e) {
        // Only failures raised as QLException come this way, such as an unresolved name or a proxy
        // status. The other check results have already been through Fail and return false.
        ErrorMessage::Notify(e.GetText(), e.GetId());
        HandleError(e);
        return;
    }
    if (!OpenStream(gatewayUri, token, proxy, baseConnectionId)) {
        return;
    }
    WaitForFirstPacket();
    {
        // A stream that has already failed, or a stop, must not be followed by
        // a connected state: the failure's own report stands.
        std::lock_guard guard(m_phase_lock);
        if (m_stop_requested || m_stream_failed) {
            return;
        }
        // Also reached when the wait ran out in silence, so a gateway that sends nothing in the
        // first 2000 ms still counts as connected.
        m_connected = true;
        Logger::WriteDebug(LOG_DEBUG, LogRecord("Connected to ql-gateway.").AddCaller(this));
        OnConnected();
    }
    WriteInfoLine(kStartedText);
}

bool BaseConnectionCommon::CheckCertificate(const std::string& gatewayUri, const ProxyInfo& proxy)
{
    UrlInfo gateway;
    gateway.Parse(gatewayUri, -1);
    if (!gateway.IsHttps()) {
        return true;
    }
    std::wstring message;
    const int result = m_check(proxy, gateway, &message);
    return HandleCheckResult(result, message, gatewayUri, gateway, proxy);
}

// Ends in one of three ways: true to go on, false after Fail has reported and handled the problem,
// or a QLException that Start turns into a notification.
bool BaseConnectionCommon::HandleCheckResult(int result, const std::wstring& message, const std::string& gatewayUri,
                                             const UrlInfo& gateway, const ProxyInfo& proxy)
{
    const PreCheckFailure failure = PreCheckFailure::Of(result, message);
    switch (failure.kind) {
    case PreCheckFailure::Kind::None:
        return true;
    case PreCheckFailure::Kind::ServerUnreachable:
        Fail(RC_000_003, GRPCError::kUnavailable);
        return false;
    case PreCheckFailure::Kind::ProxyStatus:
        Log(LOG_ERROR, LogRecord("HTTP Response Error.")
                           .SetMessageId(LOGID_901_001)
                           .Add("serverErrorCode", failure.proxyStatus)
                           .AddCaller(this));
        throw ProxyStatusText::Failure(proxy, failure.proxyStatus);
    case PreCheckFailure::Kind::ProxyUnreachable:
        Fail(RC_019_016_004, 1);
        return false;
    case PreCheckFailure::Kind::ServerUnresolved:
        // No break is needed, as RaiseUnresolved is declared noreturn; the same holds for the
        // proxy case below.
        RaiseUnresolved(kServerUnresolved, gateway, this);
    case PreCheckFailure::Kind::ProxyUnresolved:
        RaiseUnresolved(kProxyUnresolved, proxy, this);
    case PreCheckFailure::Kind::TimedOut:
        Fail(RC_019_016_002, 408);
        return false;
    case PreCheckFailure::Kind::ProxyLogin:
        Fail(RC_006_011_001, 407);
        return false;
    case PreCheckFailure::Kind::Certificate:
        // The one kind that leaves the switch; its outcome depends on the user's setting.
        break;
    }
    // A certificate the checker does not trust: the user may have chosen to be
    // asked instead of refusing it.
    const std::optional<Settings> settings = ReadSettings();
    // Settings that have gone missing since the start count as a refusal, the same as
    // enableSslErrCancel being off.
    if (!settings || !settings->enableSslErrCancel) {
        Fail(RC_000_002, result, "server address", gatewayUri);
        return false;
    }
    if (OnSslCertError(result, message)) {
        return true;
    }
    Fail(nullptr, 0);
    return false;
}

bool BaseConnectionCommon::OpenStream(const std::string& gatewayUri, const std::string& token, const ProxyInfo& proxy,
                                      const std::string& baseConnectionId)
{
    std::shared_ptr<IGRPCRequestBaseConnection> request;
    try {
        const std::optional<Settings> settings = ReadSettings();
        // Missing settings do not stop the opening here; the request is made with an empty account
        // name.
        request =
            CreateRequest(gatewayUri, token, proxy, baseConnectionId, settings ? settings->accountName : std::string());
    } catch (const Exception& e) {
        LogRecord record;
        record.SetMessageId(e.GetCode());
        if (e.IsCode(RC_000_001)) {
            record.Add("object_name", e.GetMessage());
        }
        ErrorMessage::Report(record, std::wstring(), 0, 0, true);
        HandleError(e.GetCode(), e.GetValue());
        return false;
    }
    {
        std::lock_guard guard(m_phase_lock);
        // Stop cancels whatever m_request holds. If it ran before this point it found nothing to
        // cancel, so the new request is dropped unstarted; if it runs later it finds the stored
        // one.
        if (m_stop_requested) {
            return false;
        }
        m_request = request;
    }
    try {
        // Called without the phase lock, so that a Stop from another thread can take the lock and
        // cancel the request meanwhile.
        request->Start();
    } catch (const Exception& e) {
        // The report uses RC_000_003 whatever the exception's own code is, while HandleError
        // receives that own code.
        Report(RC_000_003, e.GetValue());
        HandleError(e.GetCode(), e.GetValue());
        return false;
    }
    {
        std::lock_guard guard(m_phase_lock);
        // Testing the flag and starting the thread under one lock leaves Stop two cases: it came
        // first and no thread is made, or it comes later and joins the thread.
        if (m_stop_requested) {
            return false;
        }
        try {
            StartReceiveThread([this] { ReceiveThread(); });
            return true;
        } catch (const std::exception& e) {
            Logger::WriteRecord(LOG_WARNING,
                                LogRecord(e.what()).AddFunction("QLCOMMON::BaseConnectionCommon::StartReceiveThread"));
        }
    }
    // Without its reader the stream is of no use: a failure like any other of
    // the start, which the login answers by logging out and retrying. The
    // report and the handler run without the phase lock, as the others do.
    Fail(RC_000_001, 0, "object_name", "thread handle from ql-gateway");
    return false;
}

void BaseConnectionCommon::StartReceiveThread(std::function<void()> body)
{
    m_worker.Start(std::move(body));
}

// Polls the flags and returns no verdict. Start tests them again under m_phase_lock, because they
// can still change after the loop ends.
void BaseConnectionCommon::WaitForFirstPacket()
{
    const int64_t deadline = NowMs() + kFirstPacketWait.count();
    while (!m_connected && !m_stop_requested && !m_stream_failed && NowMs() < deadline) {
        std::this_thread::sleep_for(kReceivePause);
    }
}

void BaseConnectionCommon::Fail(const char* code, int32_t sub)
{
    // The report goes out before the handler runs, so whatever HandleError does next follows it.
    Report(code, sub);
    HandleError(code, sub);
}

void BaseConnectionCommon::Fail(const char* code, int32_t sub, const char* key, const std::string& value)
{
    ErrorMessage::Report(LogRecord().SetMessageId(code).Add(key, value), std::wstring(), sub, 0, true);
    HandleError(code, sub);
}

void BaseConnectionCommon::Stop()
{
    // Held until the end, joins included, so a second caller returns only when the first has
    // finished. It is taken before m_phase_lock; taking them in the opposite order elsewhere could
    // deadlock.
    std::lock_guard stopGuard(m_stop_lock);
    Logger::WriteDebug(LOG_DEBUG, LogRecord("BaseConnectionCommon::Stop").AddCaller(this));
    std::shared_ptr<IGRPCRequestBaseConnection> request;
    {
        // Released again before the join: the receive thread takes this lock in ReportStreamEnd,
        // and holding it here would leave both threads waiting for each other.
        std::lock_guard guard(m_phase_lock);
        m_stop_requested = true;
        m_connected = false;
        // A copy, not a move: the ping thread may still be reading m_request.
        request = m_request;
    }
    if (request) {
        // Must precede the join, since the receive thread may be blocked in a read that only this
        // cancel ends.
        request->Stop();
        WriteInfoLine(kStoppedText);
    }
    // Covers the ping thread as well, which the receive thread joins before it returns.
    m_worker.Stop();
    std::lock_guard guard(m_phase_lock);
    // A message that arrived while the stop was on its way counts for nothing.
    m_connected = false;
    // Safe to drop only after the join, because the threads use m_request without a lock.
    m_request.reset();
}

// Lives on ReceiveThread's stack and is passed to the ping thread by reference, so that thread has
// to be joined before ReceiveThread returns.
struct BaseConnectionCommon::PingStop {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;

    void Set()
    {
        {
            std::lock_guard guard(mutex);
            stopped = true;
        }
        changed.notify_all();
    }

    bool IsStopped()
    {
        std::lock_guard guard(mutex);
        return stopped;
    }

    // Sleeps for the time unless stopped first; false once stopped.
    bool Sleep(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before waiting, so a stop set earlier returns false at once, and
        // a spurious wake-up does not cut the sleep short.
        return !changed.wait_for(lock, time, [this] { return stopped; });
    }
};

void BaseConnectionCommon::ReceiveThread()
{
    Logger::WriteDebug(LOG_DEBUG, LogRecord("Start thread handle from ql-gateway").AddCaller(this));
    PingStop pingStop;
    // Filled in by the ping thread and read only for the log line before the join.
    std::atomic<uint64_t> pingThreadId{0};
    std::thread ping;
    try {
        // If no thread can be made, the failure is logged and the stream is read without pings.
        ping = std::thread([this, &pingStop, &pingThreadId] { PingThread(pingStop, pingThreadId); });
    } catch (const std::system_error& e) {
        Logger::WriteRecord(LOG_WARNING,
                            LogRecord(e.what()).AddFunction("QLCOMMON::BaseConnectionCommon::ReceiveThread"));
    }

    bool failed = false;
    const char* code = nullptr;
    int32_t value = 0;
    // Ends when the worker is told to stop or when a message fails. The exception's code and value
    // are kept in locals and reported after the loop.
    while (m_worker.IsRunning() && !failed) {
        std::this_thread::sleep_for(kReceivePause);
        try {
            ReceivePacket();
            // The first time through, this releases WaitForFirstPacket in Start.
            m_connected = true;
            Logger::WriteDebug(LOG_ANNOYING,
                               LogRecord("[base connection] Receive packet from ql-gateway.").AddCaller(this));
        } catch (const Exception& e) {
            failed = true;
            code = e.GetCode();
            value = e.GetValue();
        } catch (const std::exception& e) {
            // Anything else a message could provoke ends the stream as bad data,
            // never the process.
            Logger::WriteRecord(LOG_WARNING,
                                LogRecord(e.what()).AddFunction("QLCOMMON::BaseConnectionCommon::ReceiveThread"));
            failed = true;
            code = RC_000_003;
            value = GRPCError::kFailed;
        }
    }
    if (!failed) {
        Logger::WriteDebug(LOG_ANNOYING, LogRecord("stop thread handle from ql-gateway 1"));
    } else {
        // Runs while the ping thread is still alive, so the pings go on until HandleError has
        // returned.
        ReportStreamEnd(code, value);
    }

    // Without this the join below would not return, since the ping loop ends only on a stop or a
    // failed write.
    pingStop.Set();
    // False when the thread could not be created; joining it then would throw.
    if (ping.joinable()) {
        Logger::WriteDebug(LOG_DEBUG, LogRecord("Waiting for join ping thread.")
                                          .Add("this", this)
                                          .Add("thr_ping", LogRecord::ThreadId{pingThreadId.load()}));
        ping.join();
    }
    Logger::WriteDebug(LOG_DEBUG, LogRecord("End thread handle from ql-gateway").AddCaller(this));
}

void BaseConnectionCommon::ReportStreamEnd(const char* code, int32_t value)
{
    {
        // Either Start has already reported the connection, and this failure
        // follows it, or Start sees the flag and reports nothing.
        std::lock_guard guard(m_phase_lock);
        if (m_stop_requested) {
            // The end that Stop caused, or a failure that raced with it: the
            // stop decides what happens next.
            Logger::WriteDebug(LOG_ANNOYING, LogRecord("stop thread handle from ql-gateway 2"));
            return;
        }
        // Set under the same lock Start uses for its final test, so a failure cannot slip in
        // between that test and the connected state.
        m_stream_failed = true;
        m_connected = false;
    }
    // Compares pointers, not text, so it relies on codes being the shared constants themselves.
    if (code == RC_000_003) {
        LogRecord record;
        record.Add("api_name", "BaseConnection");
        // A rejected login gets its own code: RC_000_003 with kUnauthenticated becomes RC_000_004
        // with 0, and HandleError below receives the changed pair.
        if (value == GRPCError::kUnauthenticated) {
            code = RC_000_004;
            value = 0;
        }
        record.SetMessageId(code);
        ErrorMessage::Report(record, std::wstring(), value, 0, true);
    } else {
        Report(code, value);
    }
    HandleError(code, value);
    Logger::WriteDebug(LOG_ANNOYING, LogRecord("stop thread handle from ql-gateway 3"));
}

void BaseConnectionCommon::PingThread(PingStop& stop, std::atomic<uint64_t>& threadId)
{
    threadId = LogRecord::ThreadId::Current().value;
    // Read once per stream, so a changed keep-alive setting takes effect with the next start.
    const int64_t interval = PingIntervalMs();
    Logger::WriteDebug(LOG_DEBUG, LogRecord("Start work ping ql-gateway.").AddCaller(this));
    // Null when the request is not of the agent kind; the loop then keeps its schedule but writes
    // nothing.
    auto request = std::dynamic_pointer_cast<IGRPCRequestBaseConnectionAgent>(m_request);
    // Zero makes the first ping due immediately.
    int64_t next = 0;
    try {
        while (!stop.IsStopped()) {
            int64_t now = NowMs();
            if (now > next) {
                Logger::WriteDebug(LOG_ANNOYING, LogRecord("Ping ql-gateway.").AddCaller(this));
                if (request) {
                    request->Write();
                }
                // Counted from before the write, with the time read again afterwards so that a
                // slow write shortens the sleep. With a 30000 ms interval and a ping at 100000
                // whose write takes 200 ms, next is 130000 and the sleep 29801 ms, waking at
                // 130001. A write longer than the interval still leaves a sleep of 1 ms.
                next = now + interval;
                now = NowMs();
            }
            // Until just past the next ping's time: nothing to do before it.
            if (!stop.Sleep(std::chrono::milliseconds(std::max<int64_t>(next - now + 1, 1)))) {
                break;
            }
        }
    } catch (const Exception& e) {
        // A write that a stop cancelled is no failure.
        if (!m_stop_requested) {
            // Reported without HandleError, and the pings end here; the receive thread alone
            // decides that the stream has failed.
            Report(e.GetCode(), e.GetValue());
        }
    }
    Logger::WriteDebug(LOG_DEBUG, LogRecord("Stop work ping ql-gateway.").AddCaller(this));
}

// Called on the thread that runs Start and on the ping thread, so the reader must cope with both.
std::optional<BaseConnectionCommon::Settings> BaseConnectionCommon::ReadSettings() const
{
    return m_settings ? m_settings() : std::nullopt;
}

int64_t BaseConnectionCommon::PingIntervalMs() const
{
    const std::optional<Settings> settings = ReadSettings();
    const int32_t seconds = settings ? settings->keepAliveIntervalSeconds : 1;
    // Zero or negative settings become 1000 ms, and 30 becomes 30000. The 64-bit factor keeps
    // large second counts from overflowing.
    return (seconds < 1 ? 1 : seconds) * int64_t{1000};
}

} // namespace QLCOMMON
