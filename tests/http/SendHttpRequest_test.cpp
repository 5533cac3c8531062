#include "win-common/http/SendHttpRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "agent/SettingReaders.h"
#include "tests/support/BasicAuthSquid.h"
#include "tests/support/CaughtFailure.h"
#include "tests/support/HttpProxyServer.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/ScopedHttpTrust.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestCA.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/settings/SettingCommon.h"

namespace {

using namespace std::chrono_literals;
using QLCOMMON::ProxyInfo;
using QLCOMMON::UrlInfo;
using QLTEST::ScriptedHttpServer;

const std::wstring kHeaders = std::wstring(L"Content-Type: Application/Json\r\n") + QLCOMMON::HTTP_USER_AGENT_HEADER;
const std::wstring kPath = L"/api/login/?language=en";
const std::string kBody = R"({"name":"user@example.com"})";

struct Answer {
    uint32_t status = 0;
    std::string body;
    std::wstring head;
};

ProxyInfo Proxy(const std::string& address, const std::string& user = {}, const std::string& password = {})
{
    ProxyInfo proxy;
    proxy.Parse(address, -1);
    proxy.user = user;
    proxy.password = password;
    return proxy;
}

class SendHttpRequestTest : public testing::Test {
protected:
    SendHttpRequestTest() { m_settings.m_https_timeout = 2; }

    Answer Login(const UrlInfo& address, const ProxyInfo& proxy = {})
    {
        Answer answer;
        EXPECT_TRUE(QLCOMMON::SendHttpRequest(L"POST", address, proxy, kPath, kBody, kHeaders, &answer.body,
                                              &answer.head, &answer.status, &QLAGENT::ReadHttpsTimeout));
        return answer;
    }

    UrlInfo Address() const { return UrlInfo(m_server.Url(""), -1); }

    QLCOMMON::SettingCommon m_settings;
    QLTEST::TestCA m_ca;
    QLTEST::IssuedCertificate m_certificate = m_ca.Issue();
    ScriptedHttpServer m_server{m_certificate.chainPem, m_certificate.keyPem};
    QLTEST::ScopedHttpTrust m_trust{m_ca.CertificatePem()};
};

TEST_F(SendHttpRequestTest, PostsTheLoginAndReadsTheWholeAnswer)
{
    m_server.Script("/api/login/", {.headers = {{"X-Request-Id", "42"}}, .body = R"({"token":"abc"})", .pieceSize = 3});
    const Answer answer = Login(Address());
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.body, R"({"token":"abc"})");
    EXPECT_EQ(answer.head.rfind(L"HTTP/1.1 200", 0), 0u);
    EXPECT_NE(answer.head.find(L"X-Request-Id: 42\r\n"), std::wstring::npos);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/login/?language=en");
    EXPECT_EQ(requests[0].body, kBody);
    EXPECT_EQ(requests[0].Header("Content-Type"), "Application/Json");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla / 5.0[en](X11; I; FreeBSD 2.2.7 - RELEASE i386)");
}

TEST_F(SendHttpRequestTest, ErrorStatusesComeBackWithTheirJsonBodies)
{
    for (const int status : {400, 401, 403, 404, 500, 503}) {
        const std::string body = R"({"code":"E)" + std::to_string(status) + R"(","message":"refused"})";
        m_server.Script("/api/login/", {.status = status, .body = body});
        const Answer answer = Login(Address());
        EXPECT_EQ(answer.status, static_cast<uint32_t>(status));
        EXPECT_EQ(answer.body, body);
    }
}

TEST_F(SendHttpRequestTest, OutputsAreReadOnlyWhenGiven)
{
    m_server.Script("/api/login/", {.status = 401, .body = "{}"});
    std::string response = "kept:";
    uint32_t status = 0;
    EXPECT_TRUE(QLCOMMON::SendHttpRequest(L"POST", Address(), {}, kPath, kBody, kHeaders, &response, nullptr, &status,
                                          &QLAGENT::ReadHttpsTimeout));
    EXPECT_EQ(status, 401u);
    EXPECT_EQ(response, "kept:{}"); // appended
    EXPECT_TRUE(QLCOMMON::SendHttpRequest(L"POST", Address(), {}, kPath, kBody, kHeaders, nullptr, nullptr, nullptr,
                                          &QLAGENT::ReadHttpsTimeout));
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(SendHttpRequestTest, MissingVerbHostOrPathIsRefusedBeforeAnyRequest)
{
    const UrlInfo address = Address();
    const std::function<void()> calls[] = {
        [&] {
            QLCOMMON::SendHttpRequest(L"", address, {}, kPath, kBody, kHeaders, nullptr, nullptr, nullptr,
                                      &QLAGENT::ReadHttpsTimeout);
        },
        [&] {
            QLCOMMON::SendHttpRequest(L"POST", UrlInfo(), {}, kPath, kBody, kHeaders, nullptr, nullptr, nullptr,
                                      &QLAGENT::ReadHttpsTimeout);
        },
        [&] {
            QLCOMMON::SendHttpRequest(L"POST", address, {}, L"", kBody, kHeaders, nullptr, nullptr, nullptr,
                                      &QLAGENT::ReadHttpsTimeout);
        },
    };
    for (const auto& call : calls) {
        const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of(call);
        EXPECT_EQ(thrown.code, QLCOMMON::RC_019_016_001);
        EXPECT_EQ(thrown.value, 0);
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(SendHttpRequestTest, RefusedPortNamesTheServerAndTheRequest)
{
    const QLTEST::RefusingPort refusing;
    const QLTEST::LogHookRecorder log;
    const QLTEST::CaughtFailure thrown =
        QLTEST::CaughtFailure::Of([&] { Login(UrlInfo("https://127.0.0.1:" + std::to_string(refusing.Port()), -1)); });
    EXPECT_EQ(thrown.id, 141);
    EXPECT_NE(thrown.text.find(L"[127.0.0.1 : " + std::to_wstring(refusing.Port()) + L"]"), std::wstring::npos);
    const auto lines = log.LinesWith(QLCOMMON::LOG_ERROR, L"HTTP cannot connect.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"api : \"/api/login/?language=en\""), std::wstring::npos);
    EXPECT_EQ(log.LinesWith(QLCOMMON::LOG_WARNING, L"WinHttpSendRequest error.").size(), 1u);
}

TEST_F(SendHttpRequestTest, NameThatDoesNotResolveIsNamed)
{
    const QLTEST::CaughtFailure thrown =
        QLTEST::CaughtFailure::Of([&] { Login(UrlInfo("https://login.invalid", -1)); });
    EXPECT_EQ(thrown.id, 144);
    EXPECT_NE(thrown.text.find(L"[login.invalid]"), std::wstring::npos);
}

TEST_F(SendHttpRequestTest, ProxyNameThatDoesNotResolveIsNamed)
{
    const QLTEST::CaughtFailure thrown =
        QLTEST::CaughtFailure::Of([&] { Login(Address(), Proxy("proxy.invalid:3128")); });
    EXPECT_EQ(thrown.id, 145);
    EXPECT_NE(thrown.text.find(L"[proxy.invalid]"), std::wstring::npos);
}

TEST_F(SendHttpRequestTest, SilentServerTimesOutAfterHttpsTimeout)
{
    m_settings.m_https_timeout = 1;
    m_server.Script("/api/login/", {.body = "{}", .delay = 30s});
    const QLTEST::LogHookRecorder log;
    const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of([&] { Login(Address()); });
    EXPECT_EQ(thrown.id, 193);
    EXPECT_EQ(log.LinesWith(QLCOMMON::LOG_ERROR, L"HTTP Timed out.").size(), 1u);
}

TEST_F(SendHttpRequestTest, BrokenAnswersFailWithoutAnErrorLine)
{
    struct Broken {
        const char* name;
        ScriptedHttpServer::Answer answer;
        const char* code;
    };
    const Broken cases[] = {
        // libcurl: partial file, the broken connection of the receive mapping
        {"body shorter than declared", {.body = R"({"token":)", .declaredLength = 200}, QLCOMMON::RC_019_016_003},
        // libcurl: empty reply, an unlisted error with no proxy in the way
        {"connection dropped before any answer", {.drop = true}, QLCOMMON::RC_019_016_004},
    };
    for (const Broken& c : cases) {
        m_server.Script("/api/login/", c.answer);
        const QLTEST::LogHookRecorder log;
        const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of([&] { Login(Address()); });
        EXPECT_EQ(thrown.code, c.code) << c.name;
        EXPECT_EQ(thrown.value, 0) << c.name;
        EXPECT_EQ(log.LinesWith(QLCOMMON::LOG_WARNING, L"WinHttpReceiveResponse error.").size(), 1u) << c.name;
        EXPECT_TRUE(log.LinesWith(QLCOMMON::LOG_ERROR, L"").empty()) << c.name;
    }
}

// Through a real squid that asks for Basic credentials, to an https server
// (CONNECT tunnel) and to a plain http one (forwarded request).
class SendHttpRequestSquid : public SendHttpRequestTest {
protected:
    QLTEST::HttpProxyServer m_squid{QLTEST::HttpProxyServer::Kind::Squid,
                                    QLTEST::HttpProxyServer::Credentials{"agent", "s3cret-pass"}};
    ScriptedHttpServer m_plain;
};

TEST_F(SendHttpRequestSquid, GoodCredentialsPassBadOnesBecomeProxyLoginFailure)
{
    m_server.Script("/api/login/", {.body = R"({"via":"tunnel"})"});
    m_plain.Script("/api/login/", {.body = R"({"via":"forward"})"});
    const QLTEST::LogHookRecorder log;
    for (const UrlInfo& address : {Address(), UrlInfo(m_plain.Url(""), -1)}) {
        const Answer answer = Login(address, Proxy(m_squid.Address(), "agent", "s3cret-pass"));
        EXPECT_EQ(answer.status, 200u);
        for (const ProxyInfo& refused : {Proxy(m_squid.Address(), "agent", "wrong-pass"), Proxy(m_squid.Address())}) {
            const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of([&] { Login(address, refused); });
            EXPECT_EQ(thrown.code, QLCOMMON::RC_006_011_001);
            EXPECT_EQ(thrown.value, 407);
        }
    }
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_plain.Requests().size(), 1u);
    for (const auto& [level, line] : log.Lines()) {
        EXPECT_EQ(line.find(L"s3cret"), std::wstring::npos);
        EXPECT_EQ(line.find(L"wrong-pass"), std::wstring::npos);
    }
}

// Every stored user name and password reaches the proxy byte for byte, through
// the tunnel and in the forwarded request alike.
TEST_F(SendHttpRequestTest, ProxyCredentialsTravelExactlyAsStored)
{
    const QLTEST::BasicAuthSquid squid;
    ScriptedHttpServer plain;
    m_server.Script("/api/login/", {.body = R"({"via":"tunnel"})"});
    plain.Script("/api/login/", {.body = R"({"via":"forward"})"});
    for (const UrlInfo& address : {Address(), UrlInfo(plain.Url(""), -1)}) {
        for (const QLTEST::BasicAuthSquid::Account& account : QLTEST::BasicAuthSquid::Accounts()) {
            const auto thrown = QLTEST::CaughtFailure::IfThrown([&] {
                const Answer answer = Login(address, squid.Proxy(account));
                EXPECT_EQ(answer.status, 200u) << account.label;
            });
            EXPECT_FALSE(thrown) << account.label << ": " << thrown->Describe();
        }
        // Basic cannot carry this name: the proxy reads another one and refuses.
        const QLTEST::CaughtFailure refused =
            QLTEST::CaughtFailure::Of([&] { Login(address, squid.Proxy(QLTEST::BasicAuthSquid::ColonInUserName())); });
        EXPECT_EQ(refused.code, QLCOMMON::RC_006_011_001);
        EXPECT_EQ(refused.value, 407);
    }
    const size_t accounts = QLTEST::BasicAuthSquid::Accounts().size();
    EXPECT_EQ(m_server.Requests().size(), accounts);
    EXPECT_EQ(plain.Requests().size(), accounts);
}

} // namespace
