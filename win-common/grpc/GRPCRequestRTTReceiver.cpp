#include "win-common/grpc/GRPCRequestRTTReceiver.h"

#include <exception>

#include <google/protobuf/empty.pb.h>

#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCLog.h"

namespace QLCOMMON {

GRPCRequestRTTReceiver::GRPCRequestRTTReceiver(std::shared_ptr<ql::QuilloraGateway::Stub> stub)
    : m_stub(std::move(stub))
{
}

GRPCRequestRTTReceiver::~GRPCRequestRTTReceiver() = default;

bool GRPCRequestRTTReceiver::Init(const std::string& token, const std::string& baseConnectionSessionId,
                                  const std::string& remoteConnectionSessionId, const std::string& stickySession,
                                  const std::string& accountName)
{
    const std::initializer_list<GRPCChannel::Metadata> metadata = {
        {"authorization", token},
        {"account_name", accountName},
        {"base_connection_session_id", baseConnectionSessionId},
        {"remote_connection_session_id", remoteConnectionSessionId},
        {"cookie", stickySession},
    };
    if (!m_stub || GRPCChannel::AnyEmpty(metadata)) {
        return m_initialized;
    }
    try {
        GRPCChannel::AddMetadata(m_context, metadata);
        m_initialized = true;
        return true;
    } catch (const std::exception& e) {
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestRTTReceiver::Init");
        m_stub.reset();
        m_initialized = false;
        return false;
    }
}

void GRPCRequestRTTReceiver::Start()
{
    if (!m_stub || !m_initialized || m_stream.IsOpen()) {
        GRPCError::Throw(GRPCError::kNoStream);
    }
    try {
        m_stream.Open(m_stub->SendCommunicationStatus(&m_context, google::protobuf::Empty()), m_context);
        GRPCLog::Line(LOG_ANNOYING, "send to grpc request rtt-receiver");
    } catch (const std::exception&) {
        GRPCError::Throw(GRPCError::kRTTOpenFailed);
    }
}

void GRPCRequestRTTReceiver::Stop()
{
    try {
        m_context.TryCancel();
        GRPCLog::Line(LOG_ANNOYING, "stop grpc request rtt-receiver");
    } catch (const std::exception& e) {
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestRTTReceiver::Stop");
    }
}

RTTStatusRecord GRPCRequestRTTReceiver::Read()
{
    ql::RTTStatus message;
    m_stream.Read(message);
    if (message.status().empty()) {
        GRPCError::Throw(GRPCError::kMissingKey);
    }
    RTTStatusRecord record;
    record.status = message.status();
    const ql::GatewayStatus& gateway = message.gatewaystatus();
    record.gateway.cpu = gateway.cpu();
    record.gateway.memory = gateway.memory();
    record.gateway.band_width = gateway.bandwidth();
    record.gateway.remote_connections = gateway.remoteconnections();
    record.gateway.viewer_to_agent_delay = gateway.viewertoagentdelay();
    record.gateway.agent_to_viewer_delay = gateway.agenttoviewerdelay();
    const ql::ClientStatus& client = message.clientstatus();
    record.client.cpu = client.cpu();
    record.client.memory = client.memory();
    record.client.signal_strength = client.signalstrength();
    record.client.up_time = client.uptime();
    return record;
}

} // namespace QLCOMMON
