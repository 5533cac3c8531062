#pragma once
// One viewer's session through the agent: the TCP connection to the PC's own
// Remote Desktop port on 127.0.0.1, the gateway's AgentRemoteConnection
// stream, the round-trip responder and the relay between them, paced by the
// connection's QoS manager. Always owned by a shared pointer; it joins its set
// once its relay runs (a gateway that answers late still gets its session)
// and leaves it when the relay ends.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "agent/DataPipeLine.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/TCPSocket.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/relay/QosMgr.h"
#include "win-common/relay/RTTMgr.h"

namespace QLAGENT {

class RemoteConnectionSet;

class RemoteConnection : public std::enable_shared_from_this<RemoteConnection> {
public:
    // What a start tells the gateway of the account and the application.
    struct Identity {
        std::string accountName; // Name
        std::string appEdition;  // AppEdition
        std::string appVersion;  // AppVersion
        std::string appType;     // AppType
    };
    // Asked at each start; all empty while the program has no settings.
    using IdentityReader = std::function<Identity()>;
    // EnableSSLErrCancel: whether a gateway certificate that the pre-check
    // refused is put to the user. Asked at each refusal; false while the
    // program has no settings.
    using SslErrCancelReader = std::function<bool()>;

    explicit RemoteConnection(RemoteConnectionSet& set);
    ~RemoteConnection();

    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;

    // True once the gateway side of the new session answered (state 3 is
    // posted); false on every failure, each reported first. Never throws. A
    // gateway silent past the wait is such a failure, yet the relay runs on
    // (IsRelayRunning) until its stream or socket ends.
    bool Start(const std::string& stickySession, const std::string& remoteConnectionSessionId, int32_t port,
               int32_t maxBitrate);
    // Stops the responder, the relay, the local socket and the QoS output, in
    // that order; the last connection of the set to stop brings back state 2.
    // May run more than once.
    void Stop();
    // Waits for the relay's supervisor when it has not been waited for.
    void JoinPipelines();
    // The relay's result, on its supervisor thread; self keeps the connection
    // alive until its removal has taken it.
    void then_func(QLCOMMON::DataPipeLineCommon::Result result, std::shared_ptr<RemoteConnection> self);
    // Opens the local TCP connection; throws QLCOMMON::Exception "#021-001" or
    // "#021-002" with the socket error.
    void ConnectLocalServer(int32_t port);

    // The relay has ended (or never will run).
    bool HasEnded() const { return m_ended; }
    // The relay was started and has not ended, whatever Start answered: a
    // gateway that stays silent past the wait may still carry the session.
    bool IsRelayRunning() const { return m_relay_started && !m_ended; }
    // Cuts a start in progress short; from the set's RemoveAll, any thread.
    void Abort();

private:
    // The gateway's certificate pre-check: true to go on; false once a
    // failure was reported; throws QLCOMMON::QLException for the failures
    // that are shown with a text of their own.
    bool CheckGateway(const std::string& gatewayUri, const QLCOMMON::UrlInfo& gateway,
                      const QLCOMMON::ProxyInfo& proxy);
    bool StartSteps(const std::string& stickySession, const std::string& remoteConnectionSessionId, int32_t port,
                    int32_t maxBitrate);

    QLCOMMON::TCPSocket m_tcp_socket;
    DataPipeLine m_data_pipeline;
    QLCOMMON::RTTMgr m_rtt_mgr;
    QLCOMMON::QosMgr m_qos_mgr;
    std::recursive_mutex m_lock;

    RemoteConnectionSet& m_set;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_relay_started{false};
    // State 3 was posted for this connection, and state 2 not yet.
    std::atomic<bool> m_relaying{false};
};

} // namespace QLAGENT
