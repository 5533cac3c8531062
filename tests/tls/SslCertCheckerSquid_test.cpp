// The pre-check through a real squid proxy started by the test.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/BasicAuthSquid.h"
#include "tests/support/HttpProxyServer.h"
#include "tests/support/LoopbackTlsServer.h"
#include "tests/support/TcpSinkServer.h"
#include "tests/support/TestCA.h"
#include "tests/support/TrustedList.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/tls/SslCertChecker.h"

namespace {

using QLCOMMON::ProxyInfo;
using QLCOMMON::SslCertChecker;
using QLCOMMON::UrlInfo;
using QLTEST::HttpProxyServer;

class SquidTest : public ::testing::Test {
protected:
    static ProxyInfo Via(const HttpProxyServer& squid, const std::string& user = "", const std::string& password = "")
    {
        ProxyInfo proxy;
        proxy.Parse(squid.Address(), -1);
        proxy.user = user;
        proxy.password = password;
        return proxy;
    }

    static UrlInfo Server(uint16_t port) { return UrlInfo("https://localhost:" + std::to_string(port), -1); }

    QLTEST::TestCA m_root{"QL Test Root CA"};
    QLTEST::TrustedList m_trusted{{m_root.CertificatePem()}};
    SslCertChecker m_checker{m_trusted.Get()};
};

TEST_F(SquidTest, ChecksThroughTheTunnelOfAnOpenProxy)
{
    const HttpProxyServer squid(HttpProxyServer::Kind::Squid);
    const QLTEST::IssuedCertificate good = m_root.Issue();
    const QLTEST::IssuedCertificate selfSigned = QLTEST::TestCA::SelfSigned();
    QLTEST::LoopbackTlsServer goodServer(good.chainPem, good.keyPem);
    QLTEST::LoopbackTlsServer badServer(selfSigned.chainPem, selfSigned.keyPem);

    std::wstring report;
    EXPECT_EQ(m_checker.Check(Via(squid), Server(goodServer.Port()), &report), 0);
    EXPECT_EQ(report.rfind(L"o  The security certificate was issued by a trusted certificate authority.\n", 0), 0u);
    EXPECT_EQ(m_checker.Check(Via(squid), Server(badServer.Port()), nullptr), 2);

    // Through the tunnel, a server that never answers the handshake is left at the time-out.
    QLTEST::TcpSinkServer silent;
    const SslCertChecker impatient(m_trusted.Get(), std::chrono::milliseconds(500));
    EXPECT_EQ(impatient.Check(Via(squid), Server(silent.Port()), nullptr), 9);
}

TEST_F(SquidTest, ProxyAskingForBasicCredentials)
{
    const HttpProxyServer squid(HttpProxyServer::Kind::Squid, HttpProxyServer::Credentials{"agent", "pa:ss word"});
    const QLTEST::IssuedCertificate good = m_root.Issue();
    QLTEST::LoopbackTlsServer server(good.chainPem, good.keyPem);

    EXPECT_EQ(m_checker.Check(Via(squid, "agent", "pa:ss word"), Server(server.Port()), nullptr), 0);
    std::wstring report;
    EXPECT_EQ(m_checker.Check(Via(squid), Server(server.Port()), &report), 10);
    EXPECT_EQ(m_checker.Check(Via(squid, "agent", "wrong"), Server(server.Port()), &report), 10);
    EXPECT_TRUE(report.empty());
}

TEST_F(SquidTest, CredentialsTravelExactlyAsStored)
{
    const QLTEST::BasicAuthSquid squid;
    const QLTEST::IssuedCertificate good = m_root.Issue();
    QLTEST::LoopbackTlsServer server(good.chainPem, good.keyPem);

    for (const QLTEST::BasicAuthSquid::Account& account : QLTEST::BasicAuthSquid::Accounts()) {
        EXPECT_EQ(m_checker.Check(squid.Proxy(account), Server(server.Port()), nullptr), 0) << account.label;
    }
    // Basic cannot carry this name: the proxy reads another one and refuses.
    EXPECT_EQ(m_checker.Check(squid.Proxy(QLTEST::BasicAuthSquid::ColonInUserName()), Server(server.Port()), nullptr),
              10);
}

} // namespace
