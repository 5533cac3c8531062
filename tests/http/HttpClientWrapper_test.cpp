#include "win-common/http/HttpClientWrapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "agent/SettingReaders.h"
#include "tests/support/BasicAuthSquid.h"
#include "tests/support/CaughtFailure.h"
#include "tests/support/HttpProxyServer.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/ScopedHttpTrust.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TcpSinkServer.h"
#include "tests/support/TestCA.h"
#include "tests/support/TrustedList.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/http/HttpTransportFactory.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/settings/SettingCommon.h"

namespace {

using namespace std::chrono_literals;
using QLCOMMON::LOG_INFO;
using QLTEST::ScriptedHttpServer;
using Framing = ScriptedHttpServer::Answer::Framing;

// What the callback saw.
struct Received {
    std::string body;
    std::vector<int64_t> totals;
};

// Appends every block; returns stopWith on call number stopAt (1-based).
QLCOMMON::HttpDownloadCallback Collect(Received& received, size_t stopAt = 0, uint32_t stopWith = 0)
{
    return [&received, stopAt, stopWith](const std::vector<unsigned char>& block, int64_t total) -> uint32_t {
        received.body.append(block.begin(), block.end());
        received.totals.push_back(total);
        return received.totals.size() == stopAt ? stopWith : 0;
    };
}

std::string Pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7 + i / 1000) & 0xff);
    }
    return data;
}

class HttpClientWrapperTest : public testing::Test {
protected:
    HttpClientWrapperTest() { m_settings.m_https_timeout = 2; }

    int32_t Download(const std::string& target, Received& received, const QLCOMMON::ProxyInfo& proxy = {})
    {
        return m_client.Download(m_server.Url(target), proxy, Collect(received));
    }

    QLCOMMON::SettingCommon m_settings;
    QLTEST::TestCA m_ca;
    QLTEST::IssuedCertificate m_certificate = m_ca.Issue();
    ScriptedHttpServer m_server{m_certificate.chainPem, m_certificate.keyPem};
    QLTEST::ScopedHttpTrust m_trust{m_ca.CertificatePem()};
    QLTEST::TrustedList m_trusted{{m_ca.CertificatePem()}};
    QLCOMMON::HttpClientWrapper m_client{m_trusted.Get(), &QLAGENT::ReadHttpsTimeout};
};

TEST_F(HttpClientWrapperTest, LargeDownloadArrivesBlockByBlockWithItsDeclaredTotal)
{
    const std::string body = Pattern(4 * 1024 * 1024 + 3);
    m_server.Script("/installer.bin", {.contentType = "application/octet-stream", .body = body, .pieceSize = 65536});
    const QLTEST::LogHookRecorder log;
    Received received;
    EXPECT_EQ(Download("/installer.bin?v=2", received), QLCOMMON::S_OK);
    EXPECT_TRUE(received.body == body);
    EXPECT_GT(received.totals.size(), 1u);
    for (const int64_t total : received.totals) {
        EXPECT_EQ(total, static_cast<int64_t>(body.size()));
    }
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/installer.bin?v=2");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla / 5.0[en](X11; I; FreeBSD 2.2.7 - RELEASE i386)");
    const std::wstring size = std::to_wstring(body.size());
    EXPECT_EQ(log.LinesWith(LOG_INFO, L"Start HTTP receiving.").size(), 1u);
    const auto end = log.LinesWith(LOG_INFO, L"End HTTP receiving.");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NE(end[0].find(L"content_length : " + size), std::wstring::npos);
    EXPECT_NE(end[0].find(L"downloaded : " + size), std::wstring::npos);
}

TEST_F(HttpClientWrapperTest, EmptyBodyNeverCallsTheCallback)
{
    m_server.Script("/app.json", {.body = ""});
    const QLTEST::LogHookRecorder log;
    Received received;
    EXPECT_EQ(Download("/app.json", received), QLCOMMON::S_OK);
    EXPECT_TRUE(received.totals.empty());
    const auto end = log.LinesWith(LOG_INFO, L"End HTTP receiving.");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NE(end[0].find(L"downloaded : 0"), std::wstring::npos);
}

TEST_F(HttpClientWrapperTest, BodyWithoutDeclaredLengthIsReadToItsEnd)
{
    const std::string body = Pattern(300000);
    for (const Framing framing : {Framing::Chunked, Framing::UntilClose}) {
        m_server.Script("/app.json", {.body = body, .framing = framing, .pieceSize = 10000});
        Received received;
        EXPECT_EQ(Download("/app.json", received), QLCOMMON::S_OK);
        EXPECT_TRUE(received.body == body);
        for (const int64_t total : received.totals) {
            EXPECT_EQ(total, -1);
        }
    }
}

TEST_F(HttpClientWrapperTest, BodyShorterThanDeclaredFailsAsDisconnected)
{
    m_server.Script("/installer.bin", {.body = Pattern(5000), .declaredLength = 9000, .pieceSize = 1000});
    const QLTEST::LogHookRecorder log;
    Received received;
    const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of([&] { Download("/installer.bin", received); });
    EXPECT_EQ(thrown.id, 197);
    EXPECT_EQ(received.body, Pattern(5000));
    EXPECT_EQ(log.LinesWith(QLCOMMON::LOG_ERROR, L"HTTP Disconnected.").size(), 1u);
    EXPECT_TRUE(log.LinesWith(LOG_INFO, L"End HTTP receiving.").empty());
}

// An answer that ends cleanly short of its declared length, which libcurl
// itself reports as a broken transfer: the download must not go on asking.
class ShortAnswerTransport : public QLCOMMON::IHttpTransport {
public:
    bool Connect(const QLCOMMON::UrlInfo&, int64_t) override { return true; }
    bool OpenRequest(const std::string&, const std::string&) override { return true; }
    bool SetProxy(const QLCOMMON::ProxyInfo&) override { return true; }
    uint32_t Send(const std::string&, const std::string&) override { return 0; }
    uint32_t ReceiveResponse() override { return 0; }
    uint32_t GetStatusCode() const override { return 200; }
    const std::string& GetRawHeaders() const override { return m_head; }
    int64_t GetContentLength() const override { return 10; }
    uint32_t QueryDataAvailable(size_t& available) override
    {
        available = m_given ? 0 : 4;
        return 0;
    }
    uint32_t ReadData(unsigned char* buffer, size_t size, size_t& read) override
    {
        std::memset(buffer, 'x', size);
        read = size;
        m_given = true;
        return 0;
    }

private:
    std::string m_head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    bool m_given = false;
};

TEST_F(HttpClientWrapperTest, AnswerEndingShortOfItsLengthFailsInsteadOfWaiting)
{
    QLCOMMON::HttpTransportFactory::Set([] { return std::make_unique<ShortAnswerTransport>(); });
    Received received;
    const QLTEST::CaughtFailure thrown =
        QLTEST::CaughtFailure::Of([&] { m_client.Download("http://update.example/app.json", {}, Collect(received)); });
    EXPECT_EQ(thrown.id, 197);
    EXPECT_EQ(received.body, "xxxx");
}

TEST_F(HttpClientWrapperTest, CallbackStopEndsTheDownloadWithItsValue)
{
    m_server.Script("/installer.bin", {.body = Pattern(200000), .pieceSize = 1000});
    const QLTEST::LogHookRecorder log;
    Received received;
    const int32_t result = m_client.Download(m_server.Url("/installer.bin"), {},
                                             Collect(received, 1, static_cast<uint32_t>(QLCOMMON::E_ABORT)));
    EXPECT_EQ(result, QLCOMMON::E_ABORT);
    EXPECT_EQ(received.totals.size(), 1u);
    EXPECT_TRUE(log.LinesWith(LOG_INFO, L"End HTTP receiving.").empty());
}

TEST_F(HttpClientWrapperTest, CallbackExceptionPassesThroughUnchanged)
{
    m_server.Script("/installer.bin", {.body = Pattern(100000)});
    const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of([&] {
        m_client.Download(
            m_server.Url("/installer.bin"), {}, [](const std::vector<unsigned char>&, int64_t) -> uint32_t {
                throw QLCOMMON::QLException(QLCOMMON::TEXTID_UPDATE_FAILED, L"cannot write the installer");
            });
    });
    EXPECT_EQ(thrown.id, 185);
    EXPECT_EQ(thrown.text, L"cannot write the installer");
}

TEST_F(HttpClientWrapperTest, ErrorStatusFailsWithTheStatusLogged)
{
    m_server.Script("/app.json", {.status = 404, .body = R"({"error":"missing"})"});
    const QLTEST::LogHookRecorder log;
    Received received;
    const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of([&] { Download("/app.json", received); });
    EXPECT_EQ(thrown.code, QLCOMMON::RC_019_016_004);
    EXPECT_EQ(thrown.value, 0);
    EXPECT_TRUE(received.totals.empty());
    const auto lines = log.LinesWith(QLCOMMON::LOG_WARNING, L"WinHttpQueryHeaders error.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"response_code : 404"), std::wstring::npos);
}

// As the Windows client sends it: blanks, control bytes and every byte outside
// ASCII escaped in path and query (UTF-8 bytes one by one), "%" and what it
// already escapes left as they are.
TEST_F(HttpClientWrapperTest, RequestTargetIsEscapedAsTheWindowsClientDoes)
{
    ScriptedHttpServer plain;
    plain.Script("/files/my setup \xc3\xbc.bin", {.body = "installer"});
    Received received;
    EXPECT_EQ(m_client.Download(plain.Url("/files/my setup \xc3\xbc.bin?name=a b\t&v=%41%e2&pct=100%"), {},
                                Collect(received)),
              QLCOMMON::S_OK);
    EXPECT_EQ(received.body, "installer");
    const auto requests = plain.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/files/my%20setup%20%C3%BC.bin?name=a%20b%09&v=%41%e2&pct=100%");
}

// A URL the URL helper cannot read has no server to go to: it ends as the
// Windows client's crack failure, before any connection.
TEST_F(HttpClientWrapperTest, UrlWithoutAReadableServerFailsBeforeAnyConnection)
{
    QLTEST::TcpSinkServer sink;
    const std::string port = std::to_string(sink.Port());
    const std::string urls[] = {
        "http://localhost:0" + port + "/app.json", "http://localhost:" + port + "x/app.json",
        "http://local host:" + port + "/app.json", "https://[::1:" + port + "/app.json",
        "http://:" + port + "/app.json",
    };
    for (const std::string& url : urls) {
        const QLTEST::LogHookRecorder log;
        Received received;
        const QLTEST::CaughtFailure thrown =
            QLTEST::CaughtFailure::Of([&] { m_client.Download(url, {}, Collect(received)); });
        EXPECT_EQ(thrown.code, QLCOMMON::RC_019_016_004) << url;
        EXPECT_EQ(thrown.value, 0) << url;
        const auto lines = log.LinesWith(QLCOMMON::LOG_WARNING, L"WinHttpCrackUrl error.");
        ASSERT_EQ(lines.size(), 1u) << url;
        EXPECT_NE(lines[0].find(L"err : 0x2ee5"), std::wstring::npos) << url;
    }
    EXPECT_EQ(sink.Accepted(), 0u);
}

TEST_F(HttpClientWrapperTest, RedirectIsFollowed)
{
    m_server.Script("/latest", {.status = 302, .headers = {{"Location", "/v2/app.json"}}, .body = "moved"});
    m_server.Script("/v2/app.json", {.body = R"({"ver":"2.0"})"});
    Received received;
    EXPECT_EQ(Download("/latest", received), QLCOMMON::S_OK);
    EXPECT_EQ(received.body, R"({"ver":"2.0"})");
}

TEST_F(HttpClientWrapperTest, PlainHttpSkipsThePreCheck)
{
    ScriptedHttpServer plain;
    plain.Script("/app.json", {.body = "{}"});
    const QLTEST::TrustedList trustsNothing({});
    QLCOMMON::HttpClientWrapper strict(trustsNothing.Get(), &QLAGENT::ReadHttpsTimeout);
    Received received;
    EXPECT_EQ(strict.Download(plain.Url("/app.json"), {}, Collect(received)), QLCOMMON::S_OK);
    EXPECT_EQ(received.body, "{}");
}

TEST_F(HttpClientWrapperTest, PreCheckFailuresEndTheDownloadBeforeAnyRequest)
{
    const QLTEST::TestCA other("Other Root CA");
    const QLTEST::IssuedCertificate foreign = other.Issue();
    ScriptedHttpServer untrusted(foreign.chainPem, foreign.keyPem);
    const QLTEST::RefusingPort refusing;
    struct Case {
        const char* name;
        std::string url;
        int32_t id;
        const wchar_t* textPart;
        const char* code;
        int32_t value;
    };
    const Case cases[] = {
        {"name does not resolve", "https://update.invalid/app.json", 144, L"[update.invalid]", nullptr, 0},
        {"port refuses", "https://127.0.0.1:" + std::to_string(refusing.Port()) + "/app.json", 141, L"[127.0.0.1 : ",
         nullptr, 0},
        {"certificate of an unknown authority", untrusted.Url("/app.json"), 0, nullptr, QLCOMMON::RC_000_002, 2},
    };
    for (const Case& c : cases) {
        Received received;
        const QLTEST::CaughtFailure thrown =
            QLTEST::CaughtFailure::Of([&] { m_client.Download(c.url, {}, Collect(received)); });
        if (c.id != 0) {
            EXPECT_EQ(thrown.id, c.id) << c.name;
            EXPECT_NE(thrown.text.find(c.textPart), std::wstring::npos) << c.name;
        } else {
            EXPECT_EQ(thrown.code, c.code) << c.name;
            EXPECT_EQ(thrown.value, c.value) << c.name;
        }
    }
    EXPECT_TRUE(untrusted.Requests().empty());
}

TEST_F(HttpClientWrapperTest, TimeOutAndDroppedConnectionAreReported)
{
    m_settings.m_https_timeout = 1;
    m_server.Script("/slow", {.body = "{}", .delay = 30s});
    m_server.Script("/dropped", {.drop = true});
    Received received;
    EXPECT_EQ(QLTEST::CaughtFailure::Of([&] { Download("/slow", received); }).id, 193);
    const QLTEST::CaughtFailure dropped = QLTEST::CaughtFailure::Of([&] { Download("/dropped", received); });
    EXPECT_EQ(dropped.code, QLCOMMON::RC_019_016_004);
    EXPECT_EQ(dropped.value, 0);
    EXPECT_TRUE(received.totals.empty());
}

TEST_F(HttpClientWrapperTest, SquidWithGoodCredentialsPassesBadOnesFailWith407)
{
    const QLTEST::HttpProxyServer squid(QLTEST::HttpProxyServer::Kind::Squid,
                                        QLTEST::HttpProxyServer::Credentials{"agent", "s3cret-pass"});
    ScriptedHttpServer plain;
    const std::string body = Pattern(100000);
    m_server.Script("/installer.bin", {.body = body});
    plain.Script("/installer.bin", {.body = body});
    auto proxy = [&](const std::string& password) {
        QLCOMMON::ProxyInfo info;
        info.Parse(squid.Address(), -1);
        info.user = "agent";
        info.password = password;
        return info;
    };
    for (const std::string& url : {m_server.Url("/installer.bin"), plain.Url("/installer.bin")}) {
        Received received;
        EXPECT_EQ(m_client.Download(url, proxy("s3cret-pass"), Collect(received)), QLCOMMON::S_OK) << url;
        EXPECT_TRUE(received.body == body) << url;
        const QLTEST::CaughtFailure refused =
            QLTEST::CaughtFailure::Of([&] { m_client.Download(url, proxy("wrong"), Collect(received)); });
        EXPECT_EQ(refused.code, QLCOMMON::RC_006_011_001) << url;
        EXPECT_EQ(refused.value, 407) << url;
    }
}

// Every stored user name and password reaches the proxy byte for byte: in the
// certificate pre-check's tunnel and the download's own tunnel for https, in
// the forwarded request for http.
TEST_F(HttpClientWrapperTest, ProxyCredentialsTravelExactlyAsStored)
{
    const QLTEST::BasicAuthSquid squid;
    ScriptedHttpServer plain;
    const std::string body = Pattern(5000);
    m_server.Script("/installer.bin", {.body = body});
    plain.Script("/installer.bin", {.body = body});
    for (const std::string& url : {m_server.Url("/installer.bin"), plain.Url("/installer.bin")}) {
        for (const QLTEST::BasicAuthSquid::Account& account : QLTEST::BasicAuthSquid::Accounts()) {
            Received received;
            const auto thrown = QLTEST::CaughtFailure::IfThrown(
                [&] { EXPECT_EQ(m_client.Download(url, squid.Proxy(account), Collect(received)), QLCOMMON::S_OK); });
            EXPECT_FALSE(thrown) << account.label << ", " << url << ": " << thrown->Describe();
            EXPECT_TRUE(received.body == body) << account.label << ", " << url;
        }
        // Basic cannot carry this name: the proxy reads another one and refuses.
        Received received;
        const QLTEST::CaughtFailure refused = QLTEST::CaughtFailure::Of(
            [&] { m_client.Download(url, squid.Proxy(QLTEST::BasicAuthSquid::ColonInUserName()), Collect(received)); });
        EXPECT_EQ(refused.code, QLCOMMON::RC_006_011_001) << url;
        EXPECT_EQ(refused.value, 407) << url;
    }
}

} // namespace
