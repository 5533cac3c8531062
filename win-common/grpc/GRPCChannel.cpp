#include "win-common/grpc/GRPCChannel.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include "platform/ProcessEnvironment.h"
#include "win-common/net/LoopbackHost.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlEncode.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/util/Base64.h"

namespace QLCOMMON {

namespace {

// gRPC takes its proxy from these variables when a channel names none, and skips the
// named one for hosts listed in the no_proxy ones: either way the connection would
// not go the way the proxy settings say.
void ClearProxyEnvironment()
{
    // Unsetting a variable that is not there changes nothing, so doing this for every
    // channel costs nothing once they are gone, and catches any set in the meantime.
    for (const char* name : {"grpc_proxy", "https_proxy", "http_proxy", "no_grpc_proxy", "no_proxy", "GRPC_PROXY",
                             "HTTPS_PROXY", "HTTP_PROXY", "NO_GRPC_PROXY", "NO_PROXY"}) {
        QLPLATFORM::ProcessEnvironment::Unset(name);
    }
}

bool Contains(const std::string& text, const char* characters)
{
    return text.find_first_of(characters, 0, std::strlen(characters) + 1) != std::string::npos;
}

// Whether the proxy URI can carry the credentials. gRPC decodes its user
// information before it looks for the "@" that ends it, so an "@" (or a byte
// that ends a C string) escaped there all the same would leave gRPC with no
// proxy at all, and the call would go straight to the gateway.
bool CredentialsFitProxyUri(const ProxyInfo& proxy)
{
    return !Contains(proxy.user, "@") && !Contains(proxy.password, "@");
}

} // namespace

std::string GRPCChannel::GetGrpcProxyUri(const ProxyInfo& proxy)
{
    const std::string& host = proxy.GetHost();
    if (host.empty()) {
        return std::string();
    }
    // gRPC percent-decodes the proxy URI's authority and splits it at "@": a host
    // holding "@" (or a byte that ends a C string) would make it connect directly
    // without a word. Refuse that rather than bypass the proxy.
    if (Contains(host, "@/?#% \t\r\n")) {
        throw std::invalid_argument("the proxy host cannot be used by the gateway channel");
    }
    // The proxy reads Basic credentials up to the first colon as the user name.
    if (Contains(proxy.user, ":")) {
        throw std::invalid_argument("the proxy user name cannot be carried in Basic credentials");
    }
    std::string userInfo;
    if (!proxy.user.empty() && CredentialsFitProxyUri(proxy)) {
        userInfo = UrlEncode(proxy.user);
        if (!proxy.password.empty()) {
            userInfo += ":" + UrlEncode(proxy.password);
        }
        userInfo += "@";
    }
    // gRPC speaks to a proxy in plain HTTP only and ignores any other scheme.
    return "http://" + proxy.GetUrl(false, userInfo);
}

std::string GRPCChannel::GetProxyConnectHeaders(const ProxyInfo& proxy)
{
    if (proxy.GetHost().empty() || proxy.user.empty() || CredentialsFitProxyUri(proxy)) {
        return std::string();
    }
    const std::string credentials = proxy.user + ":" + proxy.password;
    return "Proxy-Authorization:Basic " + Base64::Encode(credentials.data(), credentials.size());
}

grpc::ChannelArguments GRPCChannel::Arguments(const ProxyInfo& proxy, bool enableHttpProxyArgument,
                                              const std::optional<MessageSizes>& sizes)
{
    grpc::ChannelArguments arguments;
    const std::string proxyUri = GetGrpcProxyUri(proxy);
    ClearProxyEnvironment();
    if (!proxyUri.empty()) {
        if (enableHttpProxyArgument) {
            arguments.SetInt("grpc.enable_http_proxy", 1);
        }
        arguments.SetString("grpc.http_proxy", proxyUri);
    }
    // gRPC sends these lines with its CONNECT as they are; it sets its own only
    // for credentials found in the proxy URI, which then holds none.
    const std::string connectHeaders = GetProxyConnectHeaders(proxy);
    if (!connectHeaders.empty()) {
        arguments.SetString("grpc.http_connect_headers", connectHeaders);
    }
    if (sizes) {
        arguments.SetMaxSendMessageSize(sizes->send);
        arguments.SetMaxReceiveMessageSize(sizes->receive);
    }
    return arguments;
}

std::shared_ptr<grpc::Channel> GRPCChannel::Create(const std::string& gatewayUri, const ProxyInfo& proxy,
                                                   bool enableHttpProxyArgument, const std::string& rootCertificates,
                                                   const std::optional<MessageSizes>& sizes)
{
    const grpc::ChannelArguments arguments = Arguments(proxy, enableHttpProxyArgument, sizes);
    UrlInfo gateway;
    gateway.Parse(gatewayUri, -1);
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (gateway.IsHttps()) {
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = rootCertificates;
        credentials = grpc::SslCredentials(options);
    } else if (IsLoopbackHost(gateway.GetHost())) {
        credentials = grpc::InsecureChannelCredentials();
    } else {
        // The relay and the token would travel in clear.
        throw std::invalid_argument("a plain gateway address is only allowed for a loopback host: " +
                                    gateway.GetHost());
    }
    return grpc::CreateCustomChannel(gateway.GetUrl(false, std::string()), credentials, arguments);
}

void GRPCChannel::AddMetadata(grpc::ClientContext& context, std::initializer_list<Metadata> metadata)
{
    for (const Metadata& pair : metadata) {
        if (!std::all_of(pair.value.begin(), pair.value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; })) {
            throw std::invalid_argument(std::string("metadata value of \"") + pair.key + "\" is not printable ASCII");
        }
    }
    for (const Metadata& pair : metadata) {
        context.AddMetadata(pair.key, pair.value);
    }
}

bool GRPCChannel::AnyEmpty(std::initializer_list<Metadata> metadata)
{
    return std::any_of(metadata.begin(), metadata.end(), [](const Metadata& pair) { return pair.value.empty(); });
}

} // namespace QLCOMMON
