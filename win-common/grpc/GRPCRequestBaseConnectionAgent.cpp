#include "win-common/grpc/GRPCRequestBaseConnectionAgent.h"

#include <exception>

#include "platform/SystemLoad.h"
#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCLog.h"

namespace QLCOMMON {

namespace {

// Milliseconds since the system started, suspended time included.
uint64_t TickCount64()
{
    return QLPLATFORM::SystemLoad::UpTimeMs();
}

} // namespace

GRPCRequestBaseConnectionAgent::GRPCRequestBaseConnectionAgent(std::string rootCertificates,
                                                               std::optional<GRPCChannel::MessageSizes> sizes)
    : GRPCRequestBaseConnection(std::move(rootCertificates), sizes)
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
        const std::string available = "true";
        GRPCChannel::AddMetadata(m_context,
                                 {{"name", name}, {"group_name", groupName}, {"password_sync_available", available}});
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
        GRPCLog::Call(LOG_DEBUG, "create grpc request base connection.", this);
        const uint64_t startTick = TickCount64();
        m_stream.Open(m_stub->AgentBaseConnection(&m_context), m_context);
        GRPCLog::Line(LOG_ANNOYING, "create grpc request base connection end,time=" + std::to_string(startTick));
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
        GRPCLog::Call(LOG_DEBUG, "cancel grpc request base connection.", this);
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
