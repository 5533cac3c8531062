#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/channel_arguments.h>

namespace QLCOMMON {

class ProxyInfo;

// How a channel to the gateway is built and how a call's metadata is added.
class GRPCChannel {
public:
    // The largest message a channel sends and receives, in bytes.
    struct MessageSizes {
        int32_t send = 0;
        int32_t receive = 0;
    };

    // The proxy URI gRPC is given: empty without a proxy host, else
    // "http://[user[:password]@]host:port" with user and password percent-encoded.
    // Credentials holding "@" are left out: they travel in the CONNECT headers.
    // Throws std::invalid_argument for a host gRPC would silently not use, and
    // for a user name that Basic credentials cannot carry (one holding ":").
    static std::string GetGrpcProxyUri(const ProxyInfo& proxy);

    // The header lines gRPC adds to its CONNECT: the proxy's Basic credentials,
    // exactly as stored, when the proxy URI cannot carry them; else empty.
    static std::string GetProxyConnectHeaders(const ProxyInfo& proxy);

    // The channel's arguments: the proxy URI ("grpc.enable_http_proxy" too when asked)
    // with any CONNECT headers, and the message-size limits when given (gRPC's own
    // otherwise). The proxy variables of the environment are cleared, so that gRPC
    // goes only the way the proxy settings say.
    static grpc::ChannelArguments Arguments(const ProxyInfo& proxy, bool enableHttpProxyArgument,
                                            const std::optional<MessageSizes>& sizes = std::nullopt);

    // A channel to the gateway URI: TLS with the given root certificates for https,
    // plain only for a loopback host; through the proxy when one is given
    // ("grpc.enable_http_proxy" too when asked); the message sizes when given.
    // Throws std::exception on failure.
    static std::shared_ptr<grpc::Channel> Create(const std::string& gatewayUri, const ProxyInfo& proxy,
                                                 bool enableHttpProxyArgument, const std::string& rootCertificates,
                                                 const std::optional<MessageSizes>& sizes = std::nullopt);

    struct Metadata {
        const char* key;
        const std::string& value;
    };

    // Adds the pairs in order. gRPC aborts the process on a value that is not printable
    // ASCII, so every value is checked first: one such value adds nothing and throws
    // std::invalid_argument naming its key (never the value, which may be a token).
    static void AddMetadata(grpc::ClientContext& context, std::initializer_list<Metadata> metadata);

    // True when any value is empty.
    static bool AnyEmpty(std::initializer_list<Metadata> metadata);
};

} // namespace QLCOMMON
