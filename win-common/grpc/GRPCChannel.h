#pragma once
#include <memory>
#include <string>

namespace grpc {
class Channel;
class ClientContext;
}

namespace QLCOMMON {

class ProxyInfo;

// How a channel to the gateway is built and how a call's metadata is added.
class GRPCChannel {
public:
    // The proxy URI gRPC is given: empty without a proxy host, else
    // "http://[user[:password]@]host:port" with user and password percent-encoded.
    // Throws std::invalid_argument for a proxy gRPC would silently not use
    // (credentials or a host it cannot carry).
    static std::string GetGrpcProxyUri(const ProxyInfo& proxy);

    // A channel to the gateway URI: TLS with the given root certificates for https,
    // plain only for a loopback host; through the proxy when one is given
    // ("grpc.enable_http_proxy" too when asked); message sizes from the settings.
    // Throws std::exception on failure.
    static std::shared_ptr<grpc::Channel> Create(const std::string& gatewayUri, const ProxyInfo& proxy,
                                                 bool enableHttpProxyArgument, const std::string& rootCertificates);

    // Adds one metadata pair; throws std::invalid_argument (naming the key, never the
    // value) when the value is not printable ASCII, which gRPC would abort on.
    static void AddMetadata(grpc::ClientContext& context, const std::string& key, const std::string& value);
};

} // namespace QLCOMMON
