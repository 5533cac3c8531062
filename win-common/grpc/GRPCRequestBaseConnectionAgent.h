#pragma once
#include <string>

#include <google/protobuf/empty.pb.h>
#include <grpcpp/support/sync_stream.h>

#include "win-common/grpc/GRPCRequestBaseConnection.h"
#include "win-common/grpc/GRPCStream.h"
#include "win-common/grpc/IGRPCRequestBaseConnectionAgent.h"
#include "win-common/tls/RootCertificates.h"

namespace QLCOMMON {

// The agent's AgentBaseConnection call: one per login.
class GRPCRequestBaseConnectionAgent final : public IGRPCRequestBaseConnectionAgent, public GRPCRequestBaseConnection {
public:
    explicit GRPCRequestBaseConnectionAgent(std::string rootCertificates = RootCertificates::GatewayPem(),
                                            std::optional<GRPCChannel::MessageSizes> sizes = std::nullopt);
    ~GRPCRequestBaseConnectionAgent() override;

    // Channel, stub and metadata, with "name", "group_name" and "password_sync_available".
    bool Init(const std::string& gatewayUri, const ProxyInfo& proxy, const std::string& token,
              const std::string& baseConnectionSessionId, const std::string& name, const std::string& groupName,
              const std::string& accountName);

    void Start() override;
    void Stop() override;
    void Write() override;
    void Read(BaseConnectionRequest* request) override;

private:
    GRPCStream<grpc::ClientReaderWriter<google::protobuf::Empty, ql::AgentBaseConnectionResponse>> m_stream;
};

} // namespace QLCOMMON
