#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

#include <grpc/impl/codegen/grpc_types.h>

#include "tests/grpc/GatewayFixture.h"
#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/GRPCError.h"

namespace {

using QLCOMMON::GRPCChannel;

QLCOMMON::ProxyInfo Proxy(const std::string& url, const std::string& user = "", const std::string& password = "")
{
    QLCOMMON::ProxyInfo proxy;
    proxy.Parse(url, -1);
    proxy.user = user;
    proxy.password = password;
    return proxy;
}

// The arguments as gRPC receives them: key -> integer or text.
std::map<std::string, std::string> ArgumentsOf(const grpc::ChannelArguments& arguments)
{
    std::map<std::string, std::string> found;
    const grpc_channel_args args = arguments.c_channel_args();
    for (size_t i = 0; i < args.num_args; ++i) {
        const grpc_arg& arg = args.args[i];
        found[arg.key] = arg.type == GRPC_ARG_INTEGER  ? std::to_string(arg.value.integer)
                         : arg.type == GRPC_ARG_STRING ? std::string(arg.value.string)
                                                       : "?";
    }
    return found;
}

TEST(GRPCChannelTest, ProxyUriIsPlainHttpWithEncodedCredentials)
{
    struct Case {
        QLCOMMON::ProxyInfo proxy;
        std::string uri;
    };
    const Case cases[] = {
        {Proxy(""), ""},
        {Proxy("proxy.example:3128"), "http://proxy.example:3128"},
        {Proxy("https://proxy.example:8443"), "http://proxy.example:8443"},
        {Proxy("proxy.example:3128", "us er"), "http://us%20er@proxy.example:3128"},
        {Proxy("proxy.example:3128", "u", "p:w%d \xc3\xbc"), "http://u:p%3Aw%25d%20%C3%BC@proxy.example:3128"},
        {Proxy("proxy.example:3128", "", "lonely"), "http://proxy.example:3128"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GRPCChannel::GetGrpcProxyUri(c.proxy), c.uri);
    }
}

TEST(GRPCChannelTest, UserNameThatBasicCannotCarryIsRefused)
{
    // The proxy would read the name up to its colon, and the rest as password.
    for (const char* user : {"domain:user", ":user", "user:"}) {
        EXPECT_THROW(GRPCChannel::GetGrpcProxyUri(Proxy("proxy.example:3128", user, "pw")), std::invalid_argument)
            << user;
    }
}

TEST(GRPCChannelTest, CredentialsWithAnAtSignTravelInTheConnectHeaders)
{
    // gRPC decodes the user information before splitting it at "@": escaped or not,
    // such credentials cannot be in the proxy URI, so they go in the CONNECT headers.
    struct Case {
        QLCOMMON::ProxyInfo proxy;
        std::string headers;
    };
    const Case cases[] = {
        {Proxy("proxy.example:3128", "user@domain", "pw"), "Proxy-Authorization:Basic dXNlckBkb21haW46cHc="},
        {Proxy("proxy.example:3128", "user", "p@ss"), "Proxy-Authorization:Basic dXNlcjpwQHNz"},
        {Proxy("proxy.example:3128", "u@", ""), "Proxy-Authorization:Basic dUA6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GRPCChannel::GetGrpcProxyUri(c.proxy), "http://proxy.example:3128") << c.proxy.user;
        EXPECT_EQ(GRPCChannel::GetProxyConnectHeaders(c.proxy), c.headers) << c.proxy.user;
        const auto arguments = ArgumentsOf(GRPCChannel::Arguments(c.proxy, false));
        EXPECT_EQ(arguments.at("grpc.http_proxy"), "http://proxy.example:3128");
        EXPECT_EQ(arguments.at("grpc.http_connect_headers"), c.headers);
    }
    // Credentials the URI carries, and no credentials or no proxy, add no header.
    for (const auto& proxy :
         {Proxy("proxy.example:3128", "u", "p:w%d"), Proxy("proxy.example:3128"), Proxy("", "user", "p@ss")}) {
        EXPECT_EQ(GRPCChannel::GetProxyConnectHeaders(proxy), "") << proxy.user;
        EXPECT_EQ(ArgumentsOf(GRPCChannel::Arguments(proxy, true)).count("grpc.http_connect_headers"), 0u);
    }
}

TEST(GRPCChannelTest, ArgumentsCarryProxyAndSizeLimitsOnlyWhenGiven)
{
    const auto direct = ArgumentsOf(GRPCChannel::Arguments(QLCOMMON::ProxyInfo(), true));
    EXPECT_EQ(direct.count("grpc.http_proxy"), 0u);
    EXPECT_EQ(direct.count("grpc.enable_http_proxy"), 0u);
    EXPECT_EQ(direct.count("grpc.max_send_message_length"), 0u);

    const auto base = ArgumentsOf(GRPCChannel::Arguments(Proxy("proxy.example:3128"), true));
    EXPECT_EQ(base.at("grpc.enable_http_proxy"), "1");
    EXPECT_EQ(base.at("grpc.http_proxy"), "http://proxy.example:3128");

    const auto remote =
        ArgumentsOf(GRPCChannel::Arguments(Proxy("proxy.example:3128"), false, GRPCChannel::MessageSizes{2000, 3000}));
    EXPECT_EQ(remote.count("grpc.enable_http_proxy"), 0u);
    EXPECT_EQ(remote.at("grpc.http_proxy"), "http://proxy.example:3128");
    EXPECT_EQ(remote.at("grpc.max_send_message_length"), "2000");
    EXPECT_EQ(remote.at("grpc.max_receive_message_length"), "3000");
}

TEST(GRPCChannelTest, PlainChannelOnlyForALoopbackHost)
{
    const std::string loopback[] = {"http://localhost:5000", "127.0.0.1:5000", "http://127.10.20.30:5000",
                                    "http://[::1]:5000"};
    for (const auto& uri : loopback) {
        EXPECT_NE(GRPCChannel::Create(uri, QLCOMMON::ProxyInfo(), true, ""), nullptr) << uri;
    }
    // Judged from the text: a name that may resolve to loopback is still refused.
    const std::string remote[] = {"http://gateway.example:80", "10.0.0.1:5000",     "http://localhost.example:5000",
                                  "http://128.0.0.1:5000",     "http://[::2]:5000", "::::"};
    for (const auto& uri : remote) {
        EXPECT_THROW(GRPCChannel::Create(uri, QLCOMMON::ProxyInfo(), true, ""), std::invalid_argument) << uri;
    }
    EXPECT_NE(GRPCChannel::Create("https://gateway.example", QLCOMMON::ProxyInfo(), true, ""), nullptr);
}

TEST(GRPCErrorTest, StatusCodesMapToTheirNumbers)
{
    const std::pair<int, int32_t> cases[] = {
        {0, -93},  {1, -100}, {2, -93},  {3, -299}, {4, -96},  {5, -93},  {6, -93},  {7, -300}, {8, -93},  {9, -93},
        {10, -93}, {11, -93}, {12, -93}, {13, -94}, {14, -95}, {15, -93}, {16, -92}, {17, -93}, {-1, -93},
    };
    for (const auto& [code, value] : cases) {
        EXPECT_EQ(QLCOMMON::GRPCError::ConvertGrpcStatusCode(static_cast<grpc::StatusCode>(code)), value) << code;
    }
}

class ProxyEnvironmentTest : public GatewayFixture {};

TEST_F(ProxyEnvironmentTest, ProxyVariablesOfTheEnvironmentAreNotFollowed)
{
    // A proxy where nothing listens: a channel that followed it would fail.
    for (const char* name : {"grpc_proxy", "https_proxy", "http_proxy"}) {
        setenv(name, "http://127.0.0.1:9", 1);
    }
    auto request = CreateBase();
    EXPECT_NE(RoundTrip(m_gateway, *request, "direct"), nullptr);
    EXPECT_EQ(std::getenv("http_proxy"), nullptr);
    EXPECT_EQ(std::getenv("grpc_proxy"), nullptr);
}

} // namespace
