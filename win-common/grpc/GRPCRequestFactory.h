#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "win-common/grpc/AgentAppInfo.h"
#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/IGRPCRequestBaseConnectionAgent.h"
#include "win-common/grpc/IGRPCRequestRTTMeasure.h"
#include "win-common/grpc/IGRPCRequestRTTReceiver.h"
#include "win-common/grpc/IGRPCRequestRemoteConnection.h"
#include "win-common/grpc/RemoteSessionInfo.h"
#include "win-common/tls/RootCertificates.h"

namespace QLCOMMON {

class ProxyInfo;

// The one maker of gateway request objects. It keeps the token and gateway URI of the
// last base connection it made, for the remote connections and RTT calls of that login.
// Each object comes back set up but not started. Failures throw QLCOMMON::Exception:
// "#000-001" (cannot allocate; for the RTT requests also a failed set-up), "#017-001"
// (set-up of a base or remote connection failed), "#000-011" (no usable remote connection).
class GRPCRequestFactory {
public:
    // The message sizes of a new channel, asked each time a base or remote
    // connection request is made; nullopt leaves gRPC's own.
    using MessageSizesReader = std::function<std::optional<GRPCChannel::MessageSizes>()>;

    // The channels trust the given root certificates (the built-in ones in the
    // service) and take their sizes from the reader (gRPC's own without one).
    explicit GRPCRequestFactory(std::string rootCertificates = RootCertificates::GatewayPem(),
                                MessageSizesReader sizes = {});

    std::shared_ptr<IGRPCRequestBaseConnectionAgent>
    CreateBaseConnectionAgent(const std::string& gatewayUri, const ProxyInfo& proxy, const std::string& token,
                              const std::string& baseConnectionSessionId, const std::string& name,
                              const std::string& groupName, const std::string& accountName);

    std::shared_ptr<IGRPCRequestRemoteConnection>
    CreateRemoteConnectionAgent(const ProxyInfo& proxy, const std::string& stickySession,
                                const std::string& baseConnectionSessionId,
                                const std::string& remoteConnectionSessionId, const std::string& accountName);

    // On the channel of the given remote-connection request.
    std::shared_ptr<IGRPCRequestRTTMeasure> CreateRTTMeasure(std::shared_ptr<IGRPCRequestRemoteConnection> remote,
                                                             const RemoteSessionInfo& session, const AgentAppInfo& app);
    std::shared_ptr<IGRPCRequestRTTReceiver> CreateRTTReceiver(std::shared_ptr<IGRPCRequestRemoteConnection> remote,
                                                               const RemoteSessionInfo& session);

private:
    std::optional<GRPCChannel::MessageSizes> ReadSizes() const;

    const std::string m_rootCertificates;
    const MessageSizesReader m_sizes;
    std::string m_token;
    std::string m_gatewayUri;
};

} // namespace QLCOMMON
