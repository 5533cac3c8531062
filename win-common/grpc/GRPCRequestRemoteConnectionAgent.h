#pragma once
#include <string>

#include "win-common/grpc/GRPCRequestRemoteConnection.h"
#include "win-common/tls/RootCertificates.h"

namespace QLCOMMON {

// The agent's side of a remote session's relay stream.
class GRPCRequestRemoteConnectionAgent final : public GRPCRequestRemoteConnection {
public:
    explicit GRPCRequestRemoteConnectionAgent(std::string rootCertificates = RootCertificates::GatewayPem(),
                                              std::optional<GRPCChannel::MessageSizes> sizes = std::nullopt);

    bool Init(const std::string& gatewayUri, const ProxyInfo& proxy, const std::string& token,
              const std::string& baseConnectionSessionId, const std::string& stickySession,
              const std::string& remoteConnectionSessionId, const std::string& accountName);

    void Start() override;
};

} // namespace QLCOMMON
