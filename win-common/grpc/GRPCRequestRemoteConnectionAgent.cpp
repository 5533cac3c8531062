#include "win-common/grpc/GRPCRequestRemoteConnectionAgent.h"

#include <exception>

#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCLog.h"

namespace QLCOMMON {

GRPCRequestRemoteConnectionAgent::GRPCRequestRemoteConnectionAgent(std::string rootCertificates,
                                                                   std::optional<GRPCChannel::MessageSizes> sizes)
    : GRPCRequestRemoteConnection(std::move(rootCertificates), sizes)
{
}

bool GRPCRequestRemoteConnectionAgent::Init(const std::string& gatewayUri, const ProxyInfo& proxy,
                                            const std::string& token, const std::string& baseConnectionSessionId,
                                            const std::string& stickySession,
                                            const std::string& remoteConnectionSessionId,
                                            const std::string& accountName)
{
    // The token stays out of the log.
    GRPCLog::Line(LOG_DEBUG, "start remote: sticky-session = " + stickySession +
                                 ", remote-id = " + remoteConnectionSessionId + ", account-name = " + accountName);
    return InitCommon(gatewayUri, proxy, token, baseConnectionSessionId, stickySession, remoteConnectionSessionId,
                      accountName);
}

void GRPCRequestRemoteConnectionAgent::Start()
{
    if (!m_stub || m_stream.IsOpen()) {
        GRPCError::Throw(GRPCError::kFailed);
    }
    try {
        GRPCLog::Line(LOG_ANNOYING, "create grpc request remote connection");
        m_stream.Open(m_stub->AgentRemoteConnection(&m_context), m_context);
    } catch (const std::exception& e) {
        GRPCError::Throw(GRPCError::kFailed, e.what());
    }
}

} // namespace QLCOMMON
