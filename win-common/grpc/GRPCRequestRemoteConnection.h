#pragma once
#include <memory>
#include <string>

#include <grpcpp/client_context.h>
#include <grpcpp/support/sync_stream.h>

#include "proto/quillora.grpc.pb.h"
#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/GRPCStream.h"
#include "win-common/grpc/IGRPCRequestRemoteConnection.h"

namespace QLCOMMON {

class ProxyInfo;

// A remote session's AgentRemoteConnection call; its stub (and channel) also carries
// the session's two RTT calls.
class GRPCRequestRemoteConnection : public IGRPCRequestRemoteConnection {
public:
    // The channel trusts the given root certificates and has the given message
    // sizes (gRPC's own without them).
    GRPCRequestRemoteConnection(std::string rootCertificates, std::optional<GRPCChannel::MessageSizes> sizes);
    virtual ~GRPCRequestRemoteConnection();

    GRPCRequestRemoteConnection(const GRPCRequestRemoteConnection&) = delete;
    GRPCRequestRemoteConnection& operator=(const GRPCRequestRemoteConnection&) = delete;

    // Builds channel and stub and adds "authorization", "account_name",
    // "base_connection_session_id", "remote_connection_session_id" and "cookie".
    // False (logged) on any failure.
    bool InitCommon(const std::string& gatewayUri, const ProxyInfo& proxy, const std::string& token,
                    const std::string& baseConnectionSessionId, const std::string& stickySession,
                    const std::string& remoteConnectionSessionId, const std::string& accountName);

    // The stub the session's RTT requests share; empty until set-up succeeded.
    std::shared_ptr<ql::QuilloraGateway::Stub> GetStub() const { return m_stub; }

    void Stop() override;
    bool Write(const void* data, std::size_t size) override;
    std::size_t Read() override;
    bool GetData(void* destination, std::size_t size) override;

protected:
    const std::string m_rootCertificates;
    const std::optional<GRPCChannel::MessageSizes> m_sizes;
    std::shared_ptr<ql::QuilloraGateway::Stub> m_stub;
    grpc::ClientContext m_context;
    GRPCStream<grpc::ClientReaderWriter<ql::Chunk, ql::Chunk>> m_stream;
    // Reused for every write (sending thread) and every read (receiving thread).
    ql::Chunk m_sendChunk;
    ql::Chunk m_receiveChunk;
};

} // namespace QLCOMMON
