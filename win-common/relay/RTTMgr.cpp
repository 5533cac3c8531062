#include "win-common/relay/RTTMgr.h"

#include <cstdint>
#include <exception>
#include <system_error>

#include "win-common/error/Exception.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/relay/RTTStatusText.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

namespace {

// Each loop answers or logs at most a hundred messages a second.
constexpr std::chrono::milliseconds kLoopPause{10};
constexpr std::chrono::milliseconds kCpuSamplePeriod{10};

// The warning text of a missing start parameter is cut to this length.
constexpr std::size_t kMissingParameterTextLength = 127;

int32_t SubCodeOf(const std::exception& e)
{
    const auto* coded = dynamic_cast<const Exception*>(&e);
    return coded != nullptr ? coded->GetValue() : 0;
}

} // namespace

std::atomic<float> RTTMgr::s_cpu{0};

RTTMgr::RTTMgr(std::shared_ptr<const QLPLATFORM::SystemLoad> load) : m_load(std::move(load))
{
}

RTTMgr::~RTTMgr()
{
    Stop();
    m_measure.reset();
    m_receiver.reset();
}

bool RTTMgr::CheckParameters(const char* purpose, const std::shared_ptr<IGRPCRequestRemoteConnection>& remote,
                             const RemoteSessionInfo& session, GRPCRequestFactory* factory,
                             const AgentAppInfo* app) const
{
    const char* missing = nullptr;
    if (factory == nullptr) {
        missing = "grpc_client";
    } else if (!remote) {
        missing = "remote_connection_request";
    } else {
        const struct {
            const std::string* value;
            const char* name;
        } texts[] = {
            {&session.sticky_session, "sticky_session"},
            {&session.base_connection_session_id, "base_connection_session_id"},
            {&session.remote_connection_session_id, "remote_connection_session_id"},
            {&session.account_name, "account_name"},
            {app != nullptr ? &app->app_edition : nullptr, "app_edition"},
            {app != nullptr ? &app->app_version : nullptr, "app_version"},
            {app != nullptr ? &app->app_type : nullptr, "app_type"},
            {app != nullptr ? &app->os_type : nullptr, "os_type"},
            {app != nullptr ? &app->os_version : nullptr, "os_version"},
        };
        for (const auto& text : texts) {
            if (text.value != nullptr && text.value->empty()) {
                missing = text.name;
                break;
            }
        }
    }
    if (missing == nullptr) {
        return true;
    }
    const std::string line =
        std::string("Unable to process RTT ") + purpose + " ql-gateway because \"" + missing + "\" parameter is null";
    Logger::Write(LOG_WARNING, StringUtils::StringToWstring(line.substr(0, kMissingParameterTextLength)));
    return false;
}

void RTTMgr::StartThread(ThreadHelper& thread, void (RTTMgr::*body)())
{
    try {
        thread.CreateThread([this, body] { (this->*body)(); });
    } catch (const std::system_error&) {
        Logger::Write(LOG_WARNING, L"Failed to initialize thread for RTT response to ql-gateway");
    }
}

void RTTMgr::StartResponse(const std::shared_ptr<IGRPCRequestRemoteConnection>& remote,
                           const RemoteSessionInfo& session, GRPCRequestFactory* factory, const AgentAppInfo& app,
                           QosMgr* qos)
{
    if (!CheckParameters("response to", remote, session, factory, &app)) {
        return;
    }
    try {
        m_measure = factory->CreateRTTMeasure(remote, session, app);
    } catch (const Exception& e) {
        ErrorMessage::Report(LogRecord(e.GetMessage()).SetMessageId(RC_018_022_001), L"", e.GetValue(), 0, false);
        return;
    }
    m_measure->Start();
    m_qos_mgr = qos;
    if (m_qos_mgr != nullptr) {
        m_qos_mgr->Reset();
    }
    StartThread(m_cpu_thread, &RTTMgr::CpuSamplerThread);
    StartThread(m_response_thread, &RTTMgr::ResponseThread);
}

void RTTMgr::StartReceive(const std::shared_ptr<IGRPCRequestRemoteConnection>& remote, const RemoteSessionInfo& session,
                          GRPCRequestFactory* factory)
{
    if (!CheckParameters("receive from", remote, session, factory, nullptr)) {
        return;
    }
    try {
        m_receiver = factory->CreateRTTReceiver(remote, session);
    } catch (const Exception& e) {
        ErrorMessage::Report(LogRecord(e.GetMessage()).SetMessageId(RC_018_022_001), L"", e.GetValue(), 0, false);
        return;
    }
    m_receiver->Start();
    StartThread(m_receive_thread, &RTTMgr::ReceiveThread);
}

void RTTMgr::Stop()
{
    m_stop = true;
    {
        std::lock_guard guard(m_stop_mutex);
    }
    m_stop_condition.notify_all();
    if (m_measure) {
        m_measure->Stop();
    }
    if (m_receiver) {
        m_receiver->Stop();
    }
    m_response_thread.CloseThread();
    m_receive_thread.CloseThread();
    m_cpu_thread.CloseThread();
}

bool RTTMgr::Pause(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_stop_mutex);
    return !m_stop_condition.wait_for(lock, time, [&] { return m_stop.load(); });
}

void RTTMgr::ResponseThread()
{
    const auto failed = [&](const char* message, const char* referenceId, const std::exception& e) {
        if (!m_stop) {
            LogRecord record(message);
            record.SetMessageId(referenceId);
            Log(LOG_ERROR, record.Add("subcode", SubCodeOf(e)).AddCaller(this));
        }
    };
    Log(LOG_DEBUG, LogRecord("Response RTT thread begin.").AddCaller(this));
    while (!m_stop) {
        std::string sequenceId;
        try {
            Log(LOG_ANNOYING, LogRecord("Wait Receive RTT ping data...").AddCaller(this));
            sequenceId = m_measure->Read();
            LogRecord record("Received RTT ping data.");
            Log(LOG_ANNOYING, record.Add("rtt_data", sequenceId).AddCaller(this));
        } catch (const std::exception& e) {
            failed("Receive RTT ping data error.", LOGID_902_003, e);
            break;
        }
        try {
            if (!sequenceId.empty()) {
                m_measure->Write(GetRTTSendMeasure(sequenceId));
            }
        } catch (const std::exception& e) {
            failed("Send RTT pong data error.", LOGID_902_002, e);
            break;
        }
        Log(LOG_ANNOYING, LogRecord("Send RTT pong data completed.").AddCaller(this));
        Pause(kLoopPause);
    }
    Log(LOG_DEBUG, LogRecord("Response RTT thread end.").AddCaller(this));
}

void RTTMgr::ReceiveThread()
{
    Log(LOG_DEBUG, LogRecord("Receive RTT data thread begin.").AddCaller(this));
    while (!m_stop) {
        try {
            Log(LOG_ANNOYING, LogRecord("Wait Receive RTT data...").AddCaller(this));
            const RTTStatusRecord status = m_receiver->Read();
            if (!status.status.empty()) {
                Log(LOG_DEBUG, LogRecord("RTT data received.").Add("RTT", status.status).AddCaller(this));
                LogRTTStatus(status);
            }
        } catch (const std::exception& e) {
            if (!m_stop) {
                LogRecord record("Receive RTT data error.");
                record.SetMessageId(LOGID_902_001);
                Log(LOG_ERROR, record.Add("subcode", SubCodeOf(e)).AddCaller(this));
            }
            break;
        }
        Pause(kLoopPause);
    }
    Log(LOG_DEBUG, LogRecord("Receive RTT data thread end.").AddCaller(this));
}

void RTTMgr::LogRTTStatus(const RTTStatusRecord& status)
{
    std::lock_guard guard(m_lock);
    Log(LOG_DEBUG,
        LogRecord("RTT gateway status received.")
            .Add("cpu", status.gateway.cpu)
            .Add("memory", status.gateway.memory)
            .Add("bandWidth", status.gateway.band_width)
            .Add("remoteConnections", status.gateway.remote_connections)
            .Add("viewerToAgentDelay", static_cast<unsigned long long>(status.gateway.viewer_to_agent_delay))
            .Add("agentToViewerDelay", static_cast<unsigned long long>(status.gateway.agent_to_viewer_delay)));
    const char* line = nullptr;
    switch (RTTStatusText::ClientOf(status.status)) {
    case RTTStatusText::Client::Viewer:
        line = "RTT ql-viewer status received.";
        break;
    case RTTStatusText::Client::Agent:
        line = "RTT ql-agent status received.";
        break;
    case RTTStatusText::Client::Unknown:
        return;
    }
    Log(LOG_DEBUG, LogRecord(line)
                       .Add("cpu", status.client.cpu)
                       .Add("memory", status.client.memory)
                       .Add("rtt", static_cast<long long>(RTTStatusText::RttOf(status.status)))
                       .Add("signalStrength", status.client.signal_strength)
                       .Add("upTime", static_cast<unsigned long long>(status.client.up_time)));
}

void RTTMgr::CpuSamplerThread()
{
    QLPLATFORM::SystemLoad::CpuTimes previous;
    bool havePrevious = m_load->ReadCpuTimes(previous);
    while (Pause(kCpuSamplePeriod)) {
        QLPLATFORM::SystemLoad::CpuTimes now;
        if (!m_load->ReadCpuTimes(now)) {
            continue;
        }
        std::lock_guard guard(m_lock);
        float percent = 0;
        // Without a tick in between the last value stays.
        if (havePrevious && QLPLATFORM::SystemLoad::Utility(previous, now, percent)) {
            s_cpu = percent;
        }
        previous = now;
        havePrevious = true;
    }
}

float RTTMgr::GetSignalStrengthValue()
{
    Log(LOG_ANNOYING, LogRecord("GetSignalStrengthValue(): start.").AddCaller(this));
    const float best = m_load->WirelessQuality();
    Log(LOG_ANNOYING, LogRecord("GetSignalStrengthValue(): end.").AddCaller(this));
    return best;
}

RTTMeasureRecord RTTMgr::GetRTTSendMeasure(const std::string& sequenceId)
{
    const auto step = [&](const char* message, auto&&... value) {
        LogRecord record(message);
        record.Add("sequence_id", sequenceId);
        (record.Add(value.first, value.second), ...);
        Log(LOG_ANNOYING, record.AddCaller(this));
    };
    RTTMeasureRecord answer;
    answer.sequence_id = sequenceId;
    ClientStatusRecord& client = answer.client;
    step("GetRTTSendMeasure(): start.");
    {
        std::lock_guard guard(m_lock);
        client.cpu = s_cpu;
    }
    step("GetRTTSendMeasure(): get cpu.", std::pair("cpu", client.cpu));
    if (!m_load->MemoryLoad(client.memory)) {
        client.memory = 0;
    }
    step("GetRTTSendMeasure(): get memory.", std::pair("memory", client.memory));
    client.signal_strength = GetSignalStrengthValue();
    step("GetRTTSendMeasure(): get signalStrength.", std::pair("signal_strength", client.signal_strength));
    client.up_time = QLPLATFORM::SystemLoad::UpTimeMs();
    step("GetRTTSendMeasure(): get upTime.", std::pair("up_time", static_cast<unsigned long long>(client.up_time)));
    client.avg_bitrate_kbps = m_qos_mgr != nullptr ? m_qos_mgr->GetAverageBitrate() : 0;
    step("GetRTTSendMeasure(): get avgBitrateKbps.", std::pair("avg_bitrate_kbps", client.avg_bitrate_kbps));
    Log(LOG_DEBUG, LogRecord("RTT client status responce.")
                       .Add("sequence_id", sequenceId)
                       .Add("cpu", client.cpu)
                       .Add("memory", client.memory)
                       .Add("signalStrength", client.signal_strength)
                       .Add("upTime", static_cast<unsigned long long>(client.up_time))
                       .Add("avgBitrateKbps", client.avg_bitrate_kbps));
    return answer;
}

} // namespace QLCOMMON
