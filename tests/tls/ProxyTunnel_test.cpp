// The pre-check through a scripted CONNECT proxy on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ConnectProxyRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackTlsServer.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TestCA.h"
#include "tests/support/TrustedList.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/tls/ProxyTunnel.h"
#include "win-common/tls/SslCertChecker.h"

namespace {

using QLCOMMON::ProxyInfo;
using QLCOMMON::SslCertChecker;
using QLCOMMON::UrlInfo;

const QLTEST::TestCA& Root()
{
    static const QLTEST::TestCA root("QL Test Root CA");
    return root;
}

ProxyInfo Proxy(const std::string& host, uint16_t port, const std::string& user = "", const std::string& password = "")
{
    ProxyInfo proxy;
    proxy.Parse(host + ":" + std::to_string(port), -1);
    proxy.user = user;
    proxy.password = password;
    return proxy;
}

const std::string kRequestHead = "User-Agent: Mozilla/5.0 [en](X11; I; FreeBSD 2.2.7-RELEASE i386)\r\n";

TEST(ProxyTunnelTest, RequestNamesTheServerAndCarriesBasicCredentialsOnlyWithAUser)
{
    const UrlInfo server("https://login.example.test:8443", -1);
    EXPECT_EQ(QLCOMMON::ProxyTunnel::Request(ProxyInfo{}, server), "CONNECT login.example.test:8443 HTTP/1.0\r\n" +
                                                                       kRequestHead +
                                                                       "host: login.example.test\r\n"
                                                                       "content-length: 0\r\n"
                                                                       "proxy-connection: Keep-Alive\r\n"
                                                                       "Pragma: no-cache\r\n"
                                                                       "\r\n");
    // An empty password still goes with the user: Base64 of "alice:".
    const std::string withUser = QLCOMMON::ProxyTunnel::Request(Proxy("proxy", 3128, "alice"), server);
    EXPECT_NE(withUser.find("Pragma: no-cache\r\nProxy-Authorization: Basic YWxpY2U6\r\n\r\n"), std::string::npos);
    const std::string withPassword = QLCOMMON::ProxyTunnel::Request(Proxy("proxy", 3128, "alice", "s3cret"), server);
    EXPECT_NE(withPassword.find("Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"), std::string::npos);
    // An IPv6 server stands in brackets, as a request target must.
    EXPECT_EQ(
        QLCOMMON::ProxyTunnel::Request(ProxyInfo{}, UrlInfo("https://[::1]:443", -1)).rfind("CONNECT [::1]:443 ", 0),
        0u);
}

struct ReplyCase {
    const char* name;
    std::vector<std::string> answer;
    int result;
    const char* logLine; // empty: no failure line expected
    const wchar_t* report;
};

// clang-format off
const ReplyCase kReplies[] = {
    {"AuthenticationRequired", {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"}, 10,
     "check ssl cert failed -> check proxy response status connect to server 6,status=407", L"before"},
    {"RequestTimeout", {"HTTP/1.1 408 Request Timeout\r\n\r\n"}, 9,
     "check ssl cert failed -> check proxy response status connect to server 6,status=408", L"before"},
    {"Forbidden", {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}, 6,
     "check ssl cert failed -> check proxy response status connect to server 6,status=403", L"before403"},
    {"ShortReplyThenClose", {"HTTP/1.0 200"}, 6, "check ssl cert failed -> check proxy response status connect to server 1",
     L"before"},
    {"NotHttp", {"SSH-2.0-OpenSSH_9.2p1 Debian\r\n\r\n"}, 6,
     "check ssl cert failed -> check proxy response status connect to server 1", L"before"},
    {"TwoDigitMajor", {"HTTP/10.0 200 Connection established\r\n\r\n"}, 6,
     "check ssl cert failed -> check proxy response status connect to server 2", L"before"},
    {"NoDot", {"HTTP/1x0 200 Connection established\r\n\r\n"}, 6,
     "check ssl cert failed -> check proxy response status connect to server 3", L"before"},
    {"NegativeMinor", {"HTTP/1.-5 200 Connection established\r\n\r\n"}, 6,
     "check ssl cert failed -> check proxy response status connect to server 4", L"before"},
    {"NoSpace", {"HTTP/1.0-200 Connection established\r\n\r\n"}, 6,
     "check ssl cert failed -> check proxy response status connect to server 5", L"before"},
};
// clang-format on

class ProxyReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ProxyReplyTest, RefusedTunnelGivesItsResult)
{
    const ReplyCase& c = GetParam();
    QLTEST::ConnectProxyRecorder proxy(c.answer);
    QLTEST::TrustedList trusted({Root().CertificatePem()});
    QLTEST::LogCapture log;
    std::wstring report = L"before";
    EXPECT_EQ(SslCertChecker(trusted.Get())
                  .Check(Proxy("127.0.0.1", proxy.Port()), UrlInfo("https://localhost", -1), &report),
              c.result);
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(log.LinesWith({"level:DEBUG", c.logLine}).size(), 1u);
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Replies, ProxyReplyTest, ::testing::ValuesIn(kReplies),
                         [](const ::testing::TestParamInfo<ReplyCase>& param) {
                             return std::string(param.param.name);
                         });

class ProxyTunnelCheckTest : public ::testing::Test {
protected:
    QLTEST::TrustedList m_trusted{{Root().CertificatePem()}};
    SslCertChecker m_checker{m_trusted.Get()};
};

TEST_F(ProxyTunnelCheckTest, ReplyInSeveralPiecesOpensTheTunnel)
{
    const QLTEST::IssuedCertificate certificate = Root().Issue();
    QLTEST::LoopbackTlsServer server(certificate.chainPem, certificate.keyPem);
    QLTEST::ConnectProxyRecorder proxy({"HTTP/1.0 2", "00 Connection established\r", "\n\r\n"}, server.Port());
    const UrlInfo url("https://localhost:" + std::to_string(server.Port()), -1);
    std::wstring report;
    EXPECT_EQ(m_checker.Check(Proxy("127.0.0.1", proxy.Port()), url, &report), 0);
    EXPECT_NE(report.find(L" CN:https://localhost:" + std::to_wstring(server.Port()) + L"\n"), std::wstring::npos);
}

TEST_F(ProxyTunnelCheckTest, WildcardCertificateMatchesTheNameSentThroughTheTunnel)
{
    QLTEST::CertificateSpec wanted;
    wanted.commonName = "*.example.test";
    wanted.altNames = {"*.example.test"};
    const QLTEST::IssuedCertificate certificate = Root().Issue(wanted);
    QLTEST::LoopbackTlsServer server(certificate.chainPem, certificate.keyPem);
    QLTEST::ConnectProxyRecorder proxy({"HTTP/1.1 200 Connection established\r\n\r\n"}, server.Port());
    const ProxyInfo via = Proxy("127.0.0.1", proxy.Port());

    EXPECT_EQ(m_checker.Check(via, UrlInfo("https://www.example.test", -1), nullptr), 0);
    EXPECT_EQ(m_checker.Check(via, UrlInfo("https://WWW.Example.Test", -1), nullptr), 0);
    EXPECT_EQ(m_checker.Check(via, UrlInfo("https://example.test", -1), nullptr), 4);
    EXPECT_EQ(m_checker.Check(via, UrlInfo("https://a.www.example.test", -1), nullptr), 4);
    ASSERT_EQ(proxy.Requests().size(), 4u);
    EXPECT_EQ(proxy.Requests()[0].rfind("CONNECT www.example.test:443 HTTP/1.0\r\n", 0), 0u);
}

TEST_F(ProxyTunnelCheckTest, ProxyThatNeverAnswersIsLeftAtTheTimeOut)
{
    QLTEST::ConnectProxyRecorder proxy({});
    QLTEST::LogCapture log;
    const SslCertChecker impatient(m_trusted.Get(), std::chrono::milliseconds(300));
    std::wstring report;
    EXPECT_EQ(impatient.Check(Proxy("127.0.0.1", proxy.Port()), UrlInfo("https://localhost", -1), &report), 6);
    EXPECT_TRUE(report.empty());
    EXPECT_EQ(log.LinesWith({"check ssl cert failed -> wait proxy connect to server,size = 0, timeout = 0"}).size(),
              1u);
}

TEST_F(ProxyTunnelCheckTest, ProxyConnectionFailuresGiveTheirResults)
{
    QLTEST::RefusingPort refusing;
    QLTEST::LogCapture log;
    const UrlInfo url("https://localhost", -1);
    EXPECT_EQ(m_checker.Check(Proxy("127.0.0.1", refusing.Port()), url, nullptr), 6);
    EXPECT_EQ(m_checker.Check(Proxy(std::string(64, 'p') + ".test", 3128), url, nullptr), 8);
    EXPECT_EQ(log.LinesWith({"check ssl cert failed -> connect proxy server.", "thread"}).size(), 2u);
}

} // namespace
