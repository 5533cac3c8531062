#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/grpc/GatewayFixture.h"
#include "tests/support/BasicAuthSquid.h"
#include "tests/support/CaughtFailure.h"
#include "tests/support/HttpProxyServer.h"
#include "win-common/grpc/GRPCError.h"

namespace {

using QLTEST::HttpProxyServer;

// The gateway reached through a real proxy that asks for Basic credentials.
class ProxyChannelTest : public GatewayFixture, public ::testing::WithParamInterface<HttpProxyServer::Kind> {
protected:
    // Squid takes a password with a colon, which must travel percent-encoded in the
    // proxy URI; tinyproxy's configuration cannot hold one.
    const std::string m_password = GetParam() == HttpProxyServer::Kind::Squid ? "pa:ss" : "secret-1";

    ProxyChannelTest() : m_proxyServer(GetParam(), HttpProxyServer::Credentials{"agent", m_password})
    {
        // Were these followed, the calls would bypass the proxy and the wrong password
        // below would go unnoticed.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("no_grpc_proxy", "127.0.0.1,localhost", 1);
    }

    QLCOMMON::ProxyInfo ProxyWith(const std::string& secret) const
    {
        QLCOMMON::ProxyInfo proxy;
        proxy.Parse(m_proxyServer.Address(), -1);
        proxy.user = "agent";
        proxy.password = secret;
        return proxy;
    }

    HttpProxyServer m_proxyServer;
};

TEST_P(ProxyChannelTest, CallsGoThroughTheProxyWithBasicCredentials)
{
    auto base = m_factory.CreateBaseConnectionAgent(m_gateway.Uri(), ProxyWith(m_password), kToken, "base-1", "pc", "g",
                                                    "alice");
    ASSERT_NE(RoundTrip(m_gateway, *base, "via-proxy"), nullptr);

    // The relay channel carries only the proxy URI argument and gets through all the same.
    auto remote = m_factory.CreateRemoteConnectionAgent(ProxyWith(m_password), kCookie, "base-1", "remote-1", "alice");
    remote->Start();
    remote->Write("up", 2);
    auto relay = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kRemoteConnection);
    ASSERT_NE(relay, nullptr);
    EXPECT_TRUE(relay->WaitForMessages(1));
}

TEST_P(ProxyChannelTest, WrongCredentialsNeverReachTheGateway)
{
    auto base =
        m_factory.CreateBaseConnectionAgent(m_gateway.Uri(), ProxyWith("wrong"), kToken, "base-1", "pc", "g", "alice");
    EXPECT_EQ(RefusedRead(m_gateway, *base), QLCOMMON::GRPCError::kUnavailable);
    EXPECT_TRUE(m_gateway.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyChannelTest,
                         ::testing::Values(HttpProxyServer::Kind::Tinyproxy, HttpProxyServer::Kind::Squid),
                         [](const ::testing::TestParamInfo<HttpProxyServer::Kind>& kind) {
                             return kind.param == HttpProxyServer::Kind::Tinyproxy ? "Tinyproxy" : "Squid";
                         });

// Every stored user name and password reaches the proxy byte for byte, on the
// base connection's channel and on a relay's. A twin of each account with one
// more byte in its password is refused: the proxy, not a way around it, let the
// good one through.
class ProxyCredentialsTest : public GatewayFixture {
protected:
    // Builds the base connection through the proxy; null (with the failure
    // reported) when the factory refused it.
    std::shared_ptr<QLCOMMON::IGRPCRequestBaseConnectionAgent> Base(const QLCOMMON::ProxyInfo& proxy,
                                                                    const std::string& label)
    {
        std::shared_ptr<QLCOMMON::IGRPCRequestBaseConnectionAgent> base;
        const auto thrown = QLTEST::CaughtFailure::IfThrown([&] {
            base = m_factory.CreateBaseConnectionAgent(m_gateway.Uri(), proxy, kToken, "base-1", "pc", "g", "alice");
        });
        EXPECT_FALSE(thrown) << label << ": " << thrown->Describe();
        return base;
    }

    QLTEST::BasicAuthSquid m_squid;
};

TEST_F(ProxyCredentialsTest, CredentialsTravelExactlyAsStored)
{
    int session = 0;
    for (const QLTEST::BasicAuthSquid::Account& account : QLTEST::BasicAuthSquid::Accounts()) {
        const std::string remoteId = "remote-" + std::to_string(++session);
        auto base = Base(m_squid.Proxy(account), account.label);
        if (!base) {
            continue;
        }
        ASSERT_NE(RoundTrip(m_gateway, *base, remoteId), nullptr) << account.label;

        auto remote =
            m_factory.CreateRemoteConnectionAgent(m_squid.Proxy(account), kCookie, "base-1", remoteId, "alice");
        remote->Start();
        remote->Write("up", 2);
        auto relay = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kRemoteConnection);
        ASSERT_NE(relay, nullptr) << account.label;
        EXPECT_TRUE(relay->WaitForMessages(1)) << account.label;

        QLCOMMON::ProxyInfo twin = m_squid.Proxy(account);
        twin.password += "x";
        auto refused = Base(twin, account.label);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(RefusedRead(m_gateway, *refused), QLCOMMON::GRPCError::kUnavailable) << account.label;
    }
}

TEST_F(ProxyCredentialsTest, ColonInTheUserNameIsRefused)
{
    // Basic credentials cannot carry it: the proxy would read another name.
    const QLCOMMON::ProxyInfo proxy = m_squid.Proxy(QLTEST::BasicAuthSquid::ColonInUserName());
    EXPECT_EQ(CodeOf([&] {
                  m_factory.CreateBaseConnectionAgent(m_gateway.Uri(), proxy, kToken, "base-1", "pc", "g", "alice");
              }),
              QLCOMMON::RC_017_001);
    CreateBase();
    EXPECT_EQ(CodeOf([&] { m_factory.CreateRemoteConnectionAgent(proxy, kCookie, "base-1", "remote-1", "alice"); }),
              QLCOMMON::RC_017_001);
    EXPECT_TRUE(m_gateway.Calls().empty());
}

} // namespace
