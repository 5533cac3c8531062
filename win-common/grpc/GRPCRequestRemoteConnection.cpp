#include "win-common/grpc/GRPCRequestRemoteConnection.h"

#include <cstring>
#include <exception>

#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCLog.h"

namespace QLCOMMON {

GRPCRequestRemoteConnection::GRPCRequestRemoteConnection(std::string rootCertificates,
                                                         std::optional<GRPCChannel::MessageSizes> sizes)
    : m_rootCertificates(std::move(rootCertificates)), m_sizes(sizes)
{
}

GRPCRequestRemoteConnection::~GRPCRequestRemoteConnection() = default;

bool GRPCRequestRemoteConnection::InitCommon(const std::string& gatewayUri, const ProxyInfo& proxy,
                                             const std::string& token, const std::string& baseConnectionSessionId,
                                             const std::string& stickySession,
                                             const std::string& remoteConnectionSessionId,
                                             const std::string& accountName)
{
    if (gatewayUri.empty()) {
        return false;
    }
    try {
        m_stub = std::make_shared<ql::QuilloraGateway::Stub>(
            GRPCChannel::Create(gatewayUri, proxy, false, m_rootCertificates, m_sizes));
        GRPCChannel::AddMetadata(m_context, {{"authorization", token},
                                             {"account_name", accountName},
                                             {"base_connection_session_id", baseConnectionSessionId},
                                             {"remote_connection_session_id", remoteConnectionSessionId},
                                             {"cookie", stickySession}});
        return true;
    } catch (const std::exception& e) {
        m_stub.reset();
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestRemoteConnection::InitCommon");
        return false;
    }
}

void GRPCRequestRemoteConnection::Stop()
{
    try {
        GRPCLog::Line(LOG_ANNOYING, "cancel grpc request remote connection");
        m_context.TryCancel();
    } catch (const std::exception& e) {
        GRPCLog::Caught(e, "QLCOMMON::GRPCRequestRemoteConnection::Stop");
    }
}

bool GRPCRequestRemoteConnection::Write(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        GRPCError::Throw(GRPCError::kFailed);
    }
    try {
        m_sendChunk.set_data(static_cast<const char*>(data), size);
    } catch (const std::exception& e) {
        GRPCError::Throw(GRPCError::kFailed, e.what());
    }
    m_stream.Write(m_sendChunk);
    return true;
}

std::size_t GRPCRequestRemoteConnection::Read()
{
    m_stream.Read(m_receiveChunk);
    return m_receiveChunk.data().size();
}

bool GRPCRequestRemoteConnection::GetData(void* destination, std::size_t size)
{
    if (destination == nullptr || size == 0 || !m_stream.IsOpen() || size != m_receiveChunk.data().size()) {
        return false;
    }
    std::memcpy(destination, m_receiveChunk.data().data(), size);
    m_receiveChunk.clear_data();
    return true;
}

} // namespace QLCOMMON
