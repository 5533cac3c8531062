#include "win-common/grpc/GRPCRequestBaseConnection.h"

#include <exception>

#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/GRPCLog.h"

namespace QLCOMMON {

GRPCRequestBaseConnection::GRPCRequestBaseConnection(std::string rootCertificates,
                                                     std::optional<GRPCChannel::MessageSizes> sizes)
    : m_rootCertificates(std::move(rootCertificates)), m_sizes(sizes)
{
}

GRPCRequestBaseConnection::~GRPCRequestBaseConnection() = default;

bool GRPCRequestBaseConnection::InitCommon(const std::string& gatewayUri, const ProxyInfo& proxy,
                                           const std::string& token, const std::string& baseConnectionSessionId,
                                           const std::string& accountName)
{
    if (gatewayUri.empty()) {
        return false;
    }
    try {
        m_stub = std::make_shared<ql::QuilloraGateway::Stub>(
            GRPCChannel::Create(gatewayUri, proxy, true, m_rootCertificates, m_sizes));
        GRPCChannel::AddMetadata(m_context, {{"authorization", token},
                                             {"account_name", accountName},
                                             {"base_connection_session_id", baseConnectionSessionId}});
        return true;
    } catch (const std::exception& e) {
        m_stub.reset();
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestBaseConnection::InitCommon");
        return false;
    }
}

} // namespace QLCOMMON
