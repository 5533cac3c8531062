#pragma once
// The long-lived stream to the gateway for one login: the certificate pre-check,
// the opening of the stream, a receive thread that hands every message to the
// subclass and a ping thread that keeps the stream alive. The subclass makes the
// request, handles the messages and decides what a failure means for the login.
//
// Start and Stop come from the login loop; Stop may also come from any other
// thread and never waits for more than the threads it joins, whose blocking
// calls it cancels first.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "win-common/error/QLException.h"
#include "win-common/grpc/IBaseConnection.h"
#include "win-common/grpc/IGRPCRequestBaseConnection.h"
#include "win-common/log/LogRecord.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/thread/Worker.h"

namespace QLCOMMON {

class BaseConnectionCommon : public IBaseConnection {
public:
    // The TLS pre-check of an https gateway: the result numbers of the
    // certificate checker, with its report in the text.
    using CertificateCheck = std::function<int(const ProxyInfo& proxy, const UrlInfo& url, std::wstring* report)>;

    // The settings a start reads.
    struct Settings {
        std::string accountName;               // Name
        bool enableSslErrCancel = false;       // EnableSSLErrCancel
        int32_t keepAliveIntervalSeconds = 30; // KeepAliveInterval
    };
    // Asked at each step that uses a value, for the value as it is then: the
    // start (none: the start fails as one without settings), a certificate
    // problem, the opening of the stream and the ping thread's start (none:
    // the account name is empty, a certificate problem is refused and a ping
    // goes every second).
    using SettingsReader = std::function<std::optional<Settings>()>;

    // An empty check takes the built-in certificate checker.
    BaseConnectionCommon(CertificateCheck check, SettingsReader settings);
    // Stops. A subclass stops in its own destructor too, while its handlers
    // still exist for the threads that Stop joins.
    ~BaseConnectionCommon() override;

    BaseConnectionCommon(const BaseConnectionCommon&) = delete;
    BaseConnectionCommon& operator=(const BaseConnectionCommon&) = delete;

    // Stops a previous stream, then checks, opens and waits up to 2000 ms for a
    // first message. Throws nothing: every failure is reported and handed to
    // HandleError before it returns.
    void Start(const std::string& gatewayUri, const std::string& token, const ProxyInfo& proxy,
               const std::string& baseConnectionId) override;
    // Cancels the stream and returns once the receive and ping threads have
    // ended. Safe when nothing runs.
    void Stop() override;
    bool IsConnect() override;

protected:
    // Reads one message and handles it; a QLCOMMON::Exception ends the stream.
    virtual void ReceivePacket() = 0;
    // The request of this start, set up but not started.
    virtual std::shared_ptr<IGRPCRequestBaseConnection> CreateRequest(const std::string& gatewayUri,
                                                                      const std::string& token, const ProxyInfo& proxy,
                                                                      const std::string& baseConnectionId,
                                                                      const std::string& accountName) = 0;
    virtual void HandleError(const QLException& e) = 0;
    // code: a shared reference-code constant, or null for a failure without one.
    virtual void HandleError(const char* code, int32_t value) = 0;
    // A certificate problem while the user has chosen to be asked: true goes on.
    virtual bool OnSslCertError(int32_t result, const std::wstring& message);
    virtual void OnConnected();
    // Starts the thread that reads the stream on m_worker; throws
    // std::system_error or std::bad_alloc when no thread can be made.
    virtual void StartReceiveThread(std::function<void()> body);

    // The request of the current start; set before the threads start and
    // released only after they have ended, so they use it without a lock.
    std::shared_ptr<IGRPCRequestBaseConnection> m_request;
    std::atomic<bool> m_stop_requested{false};
    std::atomic<bool> m_connected{false};
    Worker m_worker;

private:
    // Each step of Start: false when it has failed (reported and handled) or a
    // stop came, and Start must return.
    bool CheckCertificate(const std::string& gatewayUri, const ProxyInfo& proxy);
    bool HandleCheckResult(int result, const std::wstring& message, const std::string& gatewayUri,
                           const UrlInfo& gateway, const ProxyInfo& proxy);
    bool OpenStream(const std::string& gatewayUri, const std::string& token, const ProxyInfo& proxy,
                    const std::string& baseConnectionId);
    // Until a first message, a failure, a stop or the end of the 2000 ms.
    void WaitForFirstPacket();
    // Reports a record with the code and sub-code, then hands the failure on.
    void Fail(const char* code, int32_t sub);
    void Fail(const char* code, int32_t sub, const char* key, const std::string& value);

    void ReceiveThread();
    void ReportStreamEnd(const char* code, int32_t value);
    // The ping thread's stop: it sleeps until its next ping or this.
    struct PingStop;
    void PingThread(PingStop& stop, std::atomic<uint64_t>& threadId);
    // The settings as they are now; none without a reader.
    std::optional<Settings> ReadSettings() const;
    // The keep-alive interval of the settings, at least one second.
    int64_t PingIntervalMs() const;

    const CertificateCheck m_check;
    const SettingsReader m_settings;
    // Orders Stop against the steps of Start and the end of a stream: who sees
    // the stop flag, who stores or cancels the request, who reports first.
    std::mutex m_phase_lock;
    // One Stop at a time, so that no two threads join the same thread.
    std::mutex m_stop_lock;
    // The stream of the current start has ended with a failure.
    std::atomic<bool> m_stream_failed{false};
};

} // namespace QLCOMMON
