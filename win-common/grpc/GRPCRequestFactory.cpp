#include "win-common/grpc/GRPCRequestFactory.h"

#include <new>

#include "win-common/error/Exception.h"
#include "win-common/grpc/GRPCLog.h"
#include "win-common/grpc/GRPCRequestBaseConnectionAgent.h"
#include "win-common/grpc/GRPCRequestRTTMeasure.h"
#include "win-common/grpc/GRPCRequestRTTReceiver.h"
#include "win-common/grpc/GRPCRequestRemoteConnectionAgent.h"
#include "win-common/messages/ReferenceCodes.h"

namespace QLCOMMON {

namespace {

template <class Request, class... Arguments>
std::shared_ptr<Request> Make(const char* className, Arguments&&... arguments)
{
    try {
        return std::make_shared<Request>(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        throw Exception(RC_000_001, className, 0);
    }
}

// The stub of the remote-connection request the RTT calls ride on.
std::shared_ptr<ql::QuilloraGateway::Stub> StubOf(const std::shared_ptr<IGRPCRequestRemoteConnection>& remote)
{
    const auto* connection = dynamic_cast<const GRPCRequestRemoteConnection*>(remote.get());
    if (connection == nullptr) {
        throw Exception(RC_000_011, "IGRPCRequestRemoteConnection", 0);
    }
    return connection->GetStub();
}

} // namespace

GRPCRequestFactory::GRPCRequestFactory(std::string rootCertificates, MessageSizesReader sizes)
    : m_rootCertificates(std::move(rootCertificates)), m_sizes(std::move(sizes))
{
}

std::optional<GRPCChannel::MessageSizes> GRPCRequestFactory::ReadSizes() const
{
    return m_sizes ? m_sizes() : std::nullopt;
}

std::shared_ptr<IGRPCRequestBaseConnectionAgent>
GRPCRequestFactory::CreateBaseConnectionAgent(const std::string& gatewayUri, const ProxyInfo& proxy,
                                              const std::string& token, const std::string& baseConnectionSessionId,
                                              const std::string& name, const std::string& groupName,
                                              const std::string& accountName)
{
    auto request =
        Make<GRPCRequestBaseConnectionAgent>("GRPCRequestBaseConnectionAgent", m_rootCertificates, ReadSizes());
    if (!request->Init(gatewayUri, proxy, token, baseConnectionSessionId, name, groupName, accountName)) {
        throw Exception(RC_017_001, "", 0);
    }
    m_token = token;
    m_gatewayUri = gatewayUri;
    GRPCLog::Line(LOG_ANNOYING, "create grpc request base-connection for ql-agent,base_connection_session_id = " +
                                    baseConnectionSessionId);
    return request;
}

std::shared_ptr<IGRPCRequestRemoteConnection> GRPCRequestFactory::CreateRemoteConnectionAgent(
    const ProxyInfo& proxy, const std::string& stickySession, const std::string& baseConnectionSessionId,
    const std::string& remoteConnectionSessionId, const std::string& accountName)
{
    auto request =
        Make<GRPCRequestRemoteConnectionAgent>("GRPCRequestRemoteConnectionAgent", m_rootCertificates, ReadSizes());
    if (!request->Init(m_gatewayUri, proxy, m_token, baseConnectionSessionId, stickySession, remoteConnectionSessionId,
                       accountName)) {
        throw Exception(RC_017_001, "", 0);
    }
    GRPCLog::Line(LOG_ANNOYING, "create grpc request remote-connection for ql-agent,base_connection_session_id = " +
                                    baseConnectionSessionId +
                                    ",remote_connection_session_id = " + remoteConnectionSessionId +
                                    ",sticky_session = " + stickySession + ",account_name = " + accountName);
    return request;
}

std::shared_ptr<IGRPCRequestRTTMeasure>
GRPCRequestFactory::CreateRTTMeasure(std::shared_ptr<IGRPCRequestRemoteConnection> remote,
                                     const RemoteSessionInfo& session, const AgentAppInfo& app)
{
    auto request = Make<GRPCRequestRTTMeasure>("GRPCRequestRTTMeasure", StubOf(remote));
    remote.reset();
    if (!request->Init(m_token, session.base_connection_session_id, session.remote_connection_session_id,
                       session.sticky_session, session.account_name, app.app_edition, app.app_version, app.app_type,
                       app.os_type, app.os_version)) {
        throw Exception(RC_000_001, "GRPCRequestRTTMeasure", 0);
    }
    GRPCLog::Line(LOG_ANNOYING,
                  "create grpc request rtt-measure,base_connection_session_id = " + session.base_connection_session_id +
                      ",remote_connection_session_id = " + session.remote_connection_session_id +
                      ",sticky_session = " + session.sticky_session + ",account_name = " + session.account_name +
                      ",app_edition = " + app.app_edition + ",app_version = " + app.app_version +
                      ",app_type = " + app.app_type + ",os_type = " + app.os_type + ",os_version = " + app.os_version);
    return request;
}

std::shared_ptr<IGRPCRequestRTTReceiver>
GRPCRequestFactory::CreateRTTReceiver(std::shared_ptr<IGRPCRequestRemoteConnection> remote,
                                      const RemoteSessionInfo& session)
{
    auto request = Make<GRPCRequestRTTReceiver>("GRPCRequestRTTReceiver", StubOf(remote));
    remote.reset();
    if (!request->Init(m_token, session.base_connection_session_id, session.remote_connection_session_id,
                       session.sticky_session, session.account_name)) {
        throw Exception(RC_000_001, "GRPCRequestRTTReceiver", 0);
    }
    GRPCLog::Line(
        LOG_ANNOYING,
        "create grpc request rtt-receiver,base_connection_session_id = " + session.base_connection_session_id +
            ",remote_connection_session_id = " + session.remote_connection_session_id +
            ",sticky_session = " + session.sticky_session + ",account_name = " + session.account_name);
    return request;
}

} // namespace QLCOMMON
