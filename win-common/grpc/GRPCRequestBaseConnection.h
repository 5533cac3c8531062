#pragma once
#include <memory>
#include <string>

#include <grpcpp/client_context.h>

#include "proto/quillora.grpc.pb.h"
#include "win-common/grpc/GRPCChannel.h"

namespace QLCOMMON {

class ProxyInfo;

// The call-independent part of the base-connection request: its channel, stub and
// call context with the metadata every call of a login carries.
class GRPCRequestBaseConnection {
public:
    // The channel trusts the given root certificates (the built-in ones in the service)
    // and has the given message sizes (gRPC's own without them).
    GRPCRequestBaseConnection(std::string rootCertificates, std::optional<GRPCChannel::MessageSizes> sizes);
    virtual ~GRPCRequestBaseConnection();

    GRPCRequestBaseConnection(const GRPCRequestBaseConnection&) = delete;
    GRPCRequestBaseConnection& operator=(const GRPCRequestBaseConnection&) = delete;

    // Builds channel and stub and adds "authorization", "account_name" and
    // "base_connection_session_id". False (logged) on any failure.
    bool InitCommon(const std::string& gatewayUri, const ProxyInfo& proxy, const std::string& token,
                    const std::string& baseConnectionSessionId, const std::string& accountName);

protected:
    const std::string m_rootCertificates;
    const std::optional<GRPCChannel::MessageSizes> m_sizes;
    std::shared_ptr<ql::QuilloraGateway::Stub> m_stub;
    grpc::ClientContext m_context;
};

} // namespace QLCOMMON
