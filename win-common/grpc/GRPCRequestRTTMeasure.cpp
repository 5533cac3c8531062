#include "win-common/grpc/GRPCRequestRTTMeasure.h"

#include <exception>

#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCLog.h"

namespace QLCOMMON {

GRPCRequestRTTMeasure::GRPCRequestRTTMeasure(std::shared_ptr<ql::QuilloraGateway::Stub> stub) : m_stub(std::move(stub))
{
}

GRPCRequestRTTMeasure::~GRPCRequestRTTMeasure() = default;

bool GRPCRequestRTTMeasure::Init(const std::string& token, const std::string& baseConnectionSessionId,
                                 const std::string& remoteConnectionSessionId, const std::string& stickySession,
                                 const std::string& accountName, const std::string& appEdition,
                                 const std::string& appVersion, const std::string& appType, const std::string& osType,
                                 const std::string& osVersion)
{
    const std::initializer_list<GRPCChannel::Metadata> metadata = {
        {"authorization", token},
        {"account_name", accountName},
        {"base_connection_session_id", baseConnectionSessionId},
        {"remote_connection_session_id", remoteConnectionSessionId},
        {"cookie", stickySession},
        {"app_edition", appEdition},
        {"app_version", appVersion},
        {"app_type", appType},
        {"os_type", osType},
        {"os_version", osVersion},
    };
    if (!m_stub || GRPCChannel::AnyEmpty(metadata)) {
        return false;
    }
    try {
        GRPCChannel::AddMetadata(m_context, metadata);
        m_initialized = true;
        return true;
    } catch (const std::exception& e) {
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestRTTMeasure::Init");
        m_stub.reset();
        m_initialized = false;
        return false;
    }
}

void GRPCRequestRTTMeasure::Start()
{
    if (!m_stub || !m_initialized || m_stream.IsOpen()) {
        GRPCError::Throw(GRPCError::kNoStream);
    }
    try {
        m_stream.Open(m_stub->RTT(&m_context), m_context);
        GRPCLog::Line(LOG_ANNOYING, "send grpc request rtt-measure");
    } catch (const std::exception&) {
        GRPCError::Throw(GRPCError::kRTTOpenFailed);
    }
}

void GRPCRequestRTTMeasure::Stop()
{
    try {
        m_context.TryCancel();
        GRPCLog::Line(LOG_ANNOYING, "stop grpc request rtt-measure");
    } catch (const std::exception& e) {
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestRTTMeasure::Stop");
    }
}

std::string GRPCRequestRTTMeasure::Read()
{
    ql::RTTMeasure ping;
    m_stream.Read(ping);
    if (ping.sequenceid().empty()) {
        GRPCError::Throw(GRPCError::kMissingKey);
    }
    return ping.sequenceid();
}

void GRPCRequestRTTMeasure::Write(const RTTMeasureRecord& answer)
{
    if (answer.sequence_id.empty()) {
        GRPCError::Throw(GRPCError::kNoSequenceId);
    }
    ql::RTTMeasure message;
    try {
        message.set_sequenceid(answer.sequence_id);
        ql::ClientStatus* status = message.mutable_clientstatus();
        status->set_cpu(answer.client.cpu);
        status->set_memory(answer.client.memory);
        status->set_signalstrength(answer.client.signal_strength);
        status->set_uptime(answer.client.up_time);
        status->set_avgbitratekbps(answer.client.avg_bitrate_kbps);
    } catch (const std::exception&) {
        GRPCError::Throw(GRPCError::kFailed);
    }
    m_stream.Write(message);
}

} // namespace QLCOMMON
