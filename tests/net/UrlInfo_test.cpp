#include "win-common/net/UrlInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

#include "tests/support/BoundTcpSocket.h"
#include "tests/support/FullBacklogListener.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TcpEchoServer.h"
#include "win-common/error/WinErrors.h"
#include "win-common/net/WinSock.h"

namespace {

using QLCOMMON::UrlInfo;

struct ParseCase {
    const char* url;
    int port;
    const char* host;
    int expectedPort;
    bool https;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.url << "\" port " << c.port;
}

class UrlInfoParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlInfoParse, GivesHostPortAndScheme)
{
    const ParseCase& c = GetParam();
    const UrlInfo info(c.url, c.port);
    EXPECT_EQ(info.GetHost(), c.host);
    EXPECT_EQ(info.GetPort(), c.expectedPort);
    EXPECT_EQ(info.IsHttps(), c.https);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlInfoParse,
    testing::Values(ParseCase{"", -1, "", 0, false}, ParseCase{"10.0.0.1:3128", -1, "10.0.0.1", 3128, false},
                    ParseCase{"HTTPS://10.0.0.1", -1, "10.0.0.1", 443, true},
                    ParseCase{"HTTPS://10.0.0.1", 8443, "10.0.0.1", 8443, true},
                    ParseCase{"http://example.com", -1, "example.com", 80, false},
                    ParseCase{"https://login.example.com/api/v1/login?x=1#top", -1, "login.example.com", 443, true},
                    ParseCase{"proxy.example", -1, "proxy.example", 80, false},
                    // A host beginning with "http" is no scheme.
                    ParseCase{"httpproxy:8080", -1, "httpproxy", 8080, false},
                    ParseCase{"https-gw.example:3128", -1, "https-gw.example", 3128, false},
                    ParseCase{"Proxy.Example.COM:8080", -1, "proxy.example.com", 8080, false},
                    ParseCase{"http://alice:p@ss@proxy:8080/", -1, "proxy", 8080, false},
                    ParseCase{"[::1]:3128", -1, "::1", 3128, false},
                    ParseCase{"https://[2001:DB8::1]/path", -1, "2001:db8::1", 443, true},
                    ParseCase{"10.0.0.1", 70000, "10.0.0.1", 4464, false},
                    ParseCase{"10.0.0.1:3128", 0, "10.0.0.1", 0, false}));

// Texts that must not crack: the fields keep what an earlier parse gave.
class UrlInfoInvalid : public testing::TestWithParam<const char*> {};

TEST_P(UrlInfoInvalid, LeavesEarlierValues)
{
    UrlInfo info("https://kept.example:8443", -1);
    info.Parse(GetParam(), -1);
    EXPECT_EQ(info.GetHost(), "kept.example");
    EXPECT_EQ(info.GetPort(), 8443);
    EXPECT_TRUE(info.IsHttps());
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlInfoInvalid,
                         testing::Values("http://host:99999", "http://host:abc", "http://host:", "http://",
                                         "http://:80", "http://[::1", "http://[zz]:80", "http://[::1]x:80",
                                         "ftp://host", "host name:80", "proxy:80\r\nX-Injected: 1", "::1:3128"));

TEST(UrlInfo, InvalidTextIsLoggedAsWarningEmptyTextIsNot)
{
    const QLTEST::LogCapture log;
    UrlInfo info;
    info.Parse("", -1);
    EXPECT_TRUE(log.Lines().empty());
    info.Parse("http://host:99999", -1);
    const auto lines = log.LinesWith({"level:WARNING", "message : \"The URL is invalid.\""});
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(UrlInfo, ANewObjectIsEmpty)
{
    const UrlInfo info;
    EXPECT_EQ(info.GetHost(), "");
    EXPECT_EQ(info.GetPort(), 0);
    EXPECT_FALSE(info.IsHttps());
}

TEST(UrlInfo, EmptyTextClearsEarlierValues)
{
    UrlInfo info("https://a.example:1", -1);
    info.Parse("", -1);
    EXPECT_EQ(info.GetHost(), "");
    EXPECT_EQ(info.GetPort(), 0);
    EXPECT_FALSE(info.IsHttps());
}

TEST(UrlInfo, GetUrlRendersSchemePrefixHostAndPort)
{
    const UrlInfo https("HTTPS://10.0.0.1", -1);
    EXPECT_EQ(https.GetUrl(true, ""), "https://10.0.0.1:443");
    EXPECT_EQ(https.GetUrl(false, ""), "10.0.0.1:443");
    EXPECT_EQ(UrlInfo("proxy:3128", -1).GetUrl(true, "alice:secret@"), "http://alice:secret@proxy:3128");
    EXPECT_EQ(UrlInfo("[::1]:3128", -1).GetUrl(true, ""), "http://[::1]:3128");
    UrlInfo negative("proxy", -1);
    negative.SetPort(-5);
    EXPECT_EQ(negative.GetUrl(false, ""), "proxy:-5");
}

// The probe against real loopback peers.

TEST(UrlInfoCheckConnect, ListeningPortIsReachable)
{
    const QLTEST::TcpEchoServer server;
    EXPECT_TRUE(UrlInfo("127.0.0.1", server.Port()).CheckConnect());
    EXPECT_TRUE(UrlInfo("http://localhost:" + std::to_string(server.Port()), -1).CheckConnect());
}

TEST(UrlInfoCheckConnect, EachAddressTriedIsLoggedWithWindowsFamilyNumbers)
{
    const QLTEST::LogHookRecorder log;
    const QLTEST::TcpEchoServer server;
    EXPECT_TRUE(UrlInfo("127.0.0.1", server.Port()).CheckConnect());
    const auto lines = log.LinesWith(QLCOMMON::LOG_DEBUG, L"Access Info:");
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring port = std::to_wstring(server.Port());
    EXPECT_EQ(lines[0].find(L"message : \"Access Info:\"\tfamily : 2\tip : \"127.0.0.1\"\tport : \"" + port +
                            L"\"\tthread : 0x"),
              0u);
}

TEST(UrlInfoCheckConnect, AnIPv6AddressIsLoggedWithItsWindowsFamilyNumber)
{
    std::optional<QLTEST::BoundTcpSocket> listener;
    try {
        listener.emplace("::1");
    } catch (const std::system_error& e) {
        GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
    }
    const QLTEST::LogHookRecorder log;
    const std::wstring port = std::to_wstring(listener->Port());
    EXPECT_TRUE(UrlInfo("http://[::1]:" + std::to_string(listener->Port()), -1).CheckConnect());
    const auto lines = log.LinesWith(QLCOMMON::LOG_DEBUG, L"Access Info:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0].find(L"message : \"Access Info:\"\tfamily : 23\tip : \"::1\"\tport : \"" + port + L"\"\tthread : 0x"),
        0u);
}

TEST(UrlInfoCheckConnect, RefusedPortIsNotReachable)
{
    QLCOMMON::WinSock::SetLastError(0);
    const QLTEST::RefusingPort refusing;
    EXPECT_FALSE(UrlInfo("127.0.0.1", refusing.Port()).CheckConnect());
    EXPECT_EQ(QLCOMMON::WinSock::GetLastError(), static_cast<int32_t>(QLCOMMON::WSAECONNREFUSED));
}

TEST(UrlInfoCheckConnect, UnansweredAddressTimesOut)
{
    const QLTEST::FullBacklogListener listener;
    QLCOMMON::WinSock::SetLastError(0);
    EXPECT_FALSE(UrlInfo("127.0.0.1", listener.Port()).CheckConnect());
    EXPECT_EQ(QLCOMMON::WinSock::GetLastError(), static_cast<int32_t>(QLCOMMON::WSAETIMEDOUT));
}

TEST(UrlInfoCheckConnect, EmptyHostIsNotReachable)
{
    EXPECT_FALSE(UrlInfo().CheckConnect());
}

} // namespace
