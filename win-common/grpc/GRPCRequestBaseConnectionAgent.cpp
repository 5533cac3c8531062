#include "grpc/GRPCRequestBaseConnectionAgent.h"

#include <exception>

#include "grpc/GRPCChannel.h"
#include "grpc/GRPCError.h"
#include "grpc/GRPCLog.h"

namespace QLCOMMON {

GRPCRequestBaseConnectionAgent::GRPCRequestBaseConnectionAgent(std::string rootCertificates)
    : GRPCRequestBaseConnection(std::move(rootCertificates))
{
}

GRPCRequestBaseConnectionAgent::~GRPCRequestBaseConnectionAgent() = default;

bool GRPCRequestBaseConnectionAgent::Init(const std::string& gatewayUri, const ProxyInfo& proxy,
                                          const std::string& token, const std::string& baseConnectionSessionId,
                                          const std::string& name, const std::string& groupName,
                                          const std::string& accountName)
{
    if (!InitCommon(gatewayUri, proxy, token, baseConnectionSessionId, accountName)) {
        return false;
    }
    try {
        GRPCChannel::AddMetadata(m_context, "name", name);
        GRPCChannel::AddMetadata(m_context, "group_name", groupName);
        GRPCChannel::AddMetadata(m_context, "password_sync_available", "true");
        return true;
    } catch (const std::exception& e) {
        m_stub.reset();
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestBaseConnectionAgent::Init");
        return false;
    }
}

void GRPCRequestBaseConnectionAgent::Start()
{
    if (!m_stub || m_stream.IsOpen()) {
        GRPCError::Throw(GRPCError::kFailed);
    }
    try {
        GRPCLog::Debug("create grpc request base connection.", this);
        const uint64_t startTick = GRPCLog::TickCount();
        m_stream.Open(m_stub->AgentBaseConnection(&m_context));
        GRPCLog::Annoying("create grpc request base connection end,time=" + std::to_string(startTick));
        if (!m_stream.IsOpen()) {
            throw std::bad_alloc();
        }
    } catch (const std::exception& e) {
        GRPCError::Throw(GRPCError::kFailed, e.what());
    }
}

void GRPCRequestBaseConnectionAgent::Stop()
{
    try {
        GRPCLog::Debug("cancel grpc request base connection.", this);
        m_context.TryCancel();
    } catch (const std::exception& e) {
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestBaseConnectionAgent::Stop");
    }
}

void GRPCRequestBaseConnectionAgent::Write()
{
    m_stream.Write(google::protobuf::Empty(), false);
}

void GRPCRequestBaseConnectionAgent::Read(BaseConnectionRequest* request)
{
    ql::AgentBaseConnectionResponse response;
    m_stream.Read(response);
    if (request == nullptr) {
        return;
    }
    try {
        if (response.has_passwordsync() && !response.passwordsync().newpassword().empty()) {
            *request = PasswordSyncRequest{response.passwordsync().newpassword()};
        } else {
            *request = StartRemoteRequest{response.dstport(), response.remoteconnectionsessionid(),
                                          response.stickysession(), response.maxbitrate()};
        }
    } catch (const std::exception& e) {
        GRPCError::Throw(GRPCError::kFailed, e.what());
    }
}

} // namespace QLCOMMON
