#pragma once
// The relay of one remote session: bytes from the local Remote Desktop server
// go through m_tcp_buffer into Chunk writes to the gateway, Chunk reads from
// the gateway go through m_gateway_buffer into the local socket. Four relay
// threads move them and a supervisor starts, stops and joins those threads;
// the first relay thread that fails stops the whole relay, and the owner is
// handed one result code once everything has ended.
//
// Every wait blocks on an event and gives way to the stop at once: the buffer
// waits on their conditions, the gateway read on the call's cancellation, the
// local socket on its shutdown and the pacing delay on the stop condition.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "win-common/grpc/IGRPCRequestRemoteConnection.h"
#include "win-common/net/ITCPConnection.h"
#include "win-common/relay/PipeLineBuffer.h"
#include "win-common/relay/QosMgr.h"

namespace QLCOMMON {

class LogRecord;

class DataPipeLineCommon {
public:
    using Buffer = PipeLineBuffer;

    // Why the relay ended: 0 when its owner stopped it, else the code of the
    // last relay thread that failed.
    struct Result {
        int32_t code = 0;
    };
    using ResultHandler = std::function<void(Result)>;

    // The relay's settings: the capacities of the two buffers (nothing for 0 or
    // less), the largest chunk written to the gateway and the wait for its
    // first bytes (both at least 1).
    struct Settings {
        int32_t gatewayBufferSize = 0;  // GrpcRecvBufSize
        int32_t tcpBufferSize = 0;      // GrpcSendBufSize
        int32_t dividingSize = 1;       // DividingSize
        int32_t grpcTimeoutSeconds = 1; // GrpcTimeout
    };
    // Asked at each start and each wait for the gateway; nullopt while the
    // program has no settings.
    using SettingsReader = std::function<std::optional<Settings>()>;

    explicit DataPipeLineCommon(SettingsReader settings = {});
    virtual ~DataPipeLineCommon();

    DataPipeLineCommon(const DataPipeLineCommon&) = delete;
    DataPipeLineCommon& operator=(const DataPipeLineCommon&) = delete;

    // Starts the supervisor, which starts the relay threads, with the open
    // stream and the connected socket. onResult is called once, on the
    // supervisor thread, after every relay thread has ended. Throws
    // std::invalid_argument for a missing argument, settings store or handler
    // (and for a second start), QLCOMMON::QLException 114 when a buffer cannot
    // be allocated.
    void Start(std::shared_ptr<IGRPCRequestRemoteConnection> request, ITCPConnection* connection, QosMgr* qos,
               ResultHandler onResult);

    // Waits up to max(1, GrpcTimeout) seconds for the gateway's first bytes:
    // true once they came (or at once when cancel answers true), false after the
    // time or as soon as the relay stops.
    bool WaitGatewayConnect(const std::function<bool()>& cancel);

    // Asks the relay to end and waits for the supervisor (unless called on it).
    // Harmless before Start and more than once.
    void Stop();
    void SetStopRequested(bool value);

    // Waits for the supervisor once, however many threads ask; the others
    // return after it has ended. Nothing when called on the supervisor itself.
    void JoinSupervisor();

private:
    struct Handshake;
    struct RelayFault;

    void Run(const ResultHandler& onResult, Handshake* handshake);
    // Runs a relay thread's loop: whatever way it ends, the relay stops; an
    // exception that escapes it is logged and recorded as the fault says.
    void RunRelay(void (DataPipeLineCommon::*loop)(), const RelayFault* fault);
    void RecvFromLocalServerThread();
    void SendToLocalServerThread();
    void RecvFromGatewayThread();
    void SendToGatewayThread();
    void JoinRelays();
    // Sleeps the pacing delay; a stop ends the sleep.
    void PacingSleep(double microseconds);
    // Logs the relay failure at ERROR and keeps its code; no code for a
    // negative one.
    void Fail(int32_t code, const char* message, const char* referenceId, LogRecord record);

    Buffer m_tcp_buffer;
    Buffer m_gateway_buffer;
    std::thread m_supervisor_thread;
    std::thread m_send_to_gateway_thread;
    std::thread m_recv_from_local_thread;
    std::thread m_send_to_local_thread;
    std::thread m_recv_from_gateway_thread;
    std::atomic<bool> m_stop_requested{false};
    std::atomic<int32_t> m_result{0};
    std::mutex m_stop_mutex;
    std::condition_variable m_stop_condition;
    std::shared_ptr<IGRPCRequestRemoteConnection> m_grpc_request;
    ITCPConnection* m_tcp_connection = nullptr;
    std::atomic<uint64_t> m_sent_bytes{0};
    std::atomic<uint64_t> m_received_bytes{0};
    QosMgr* m_qos_mgr = nullptr;
    // Largest Chunk payload written to the gateway.
    uint32_t m_chunk = 1;
    const SettingsReader m_settings;
    // Held while the supervisor is joined, so that it is joined only once.
    std::mutex m_join_mutex;
};

} // namespace QLCOMMON
