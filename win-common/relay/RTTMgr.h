#pragma once
// The round-trip side of one remote session: answers every ping of the
// gateway's RTT call at once with the PC's current state, logs the status
// reports of its SendCommunicationStatus call, and samples the processor load
// that the answers carry. Its failures end only its own threads, never the
// relay.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/SystemLoad.h"
#include "win-common/grpc/AgentAppInfo.h"
#include "win-common/grpc/GRPCRequestFactory.h"
#include "win-common/grpc/IGRPCRequestRTTMeasure.h"
#include "win-common/grpc/IGRPCRequestRTTReceiver.h"
#include "win-common/grpc/IGRPCRequestRemoteConnection.h"
#include "win-common/grpc/RTTMeasureRecord.h"
#include "win-common/grpc/RTTStatusRecord.h"
#include "win-common/grpc/RemoteSessionInfo.h"
#include "win-common/relay/QosMgr.h"
#include "win-common/thread/ThreadHelper.h"

namespace QLCOMMON {

class RTTMgr {
public:
    // The machine's load is read from the given source.
    explicit RTTMgr(std::shared_ptr<const QLPLATFORM::SystemLoad> load = QLPLATFORM::SystemLoad::Current());
    // Stops; the requests go with the object.
    ~RTTMgr();

    RTTMgr(const RTTMgr&) = delete;
    RTTMgr& operator=(const RTTMgr&) = delete;

    // Opens the RTT call on the remote connection's channel and starts the
    // answering thread and the processor sampler. A missing argument or a
    // request that cannot be made is logged and starts nothing; the call's
    // own Start may throw QLCOMMON::Exception.
    void StartResponse(const std::shared_ptr<IGRPCRequestRemoteConnection>& remote, const RemoteSessionInfo& session,
                       GRPCRequestFactory* factory, const AgentAppInfo& app, QosMgr* qos);
    // Opens the status call and starts the thread that logs its reports.
    void StartReceive(const std::shared_ptr<IGRPCRequestRemoteConnection>& remote, const RemoteSessionInfo& session,
                      GRPCRequestFactory* factory);
    // Cancels both calls and joins the three threads; final.
    void Stop();

    // The answer to one ping: the latest processor load, memory in use, the
    // wireless link, the time since boot and the relay's average bitrate.
    RTTMeasureRecord GetRTTSendMeasure(const std::string& sequenceId);
    float GetSignalStrengthValue();

private:
    // False, with the missing parameter logged, unless every one is there.
    bool CheckParameters(const char* purpose, const std::shared_ptr<IGRPCRequestRemoteConnection>& remote,
                         const RemoteSessionInfo& session, GRPCRequestFactory* factory, const AgentAppInfo* app) const;
    void StartThread(ThreadHelper& thread, void (RTTMgr::*body)());
    void ResponseThread();
    void ReceiveThread();
    void CpuSamplerThread();
    void LogRTTStatus(const RTTStatusRecord& status);
    // Sleeps unless the stop comes first; false once stopping.
    bool Pause(std::chrono::milliseconds time);

    // The latest processor load of the process's samplers, 0 until the first.
    static std::atomic<float> s_cpu;

    std::shared_ptr<IGRPCRequestRTTMeasure> m_measure;
    std::shared_ptr<IGRPCRequestRTTReceiver> m_receiver;
    ThreadHelper m_response_thread;
    ThreadHelper m_receive_thread;
    std::atomic<bool> m_stop{false};
    ThreadHelper m_cpu_thread;
    QosMgr* m_qos_mgr = nullptr;
    std::mutex m_lock;
    std::mutex m_stop_mutex;
    std::condition_variable m_stop_condition;
    const std::shared_ptr<const QLPLATFORM::SystemLoad> m_load;
};

} // namespace QLCOMMON
