// One login attempt against the loopback login server: the request as sent,
// the answer as taken, and every failure as the tray programs are shown it.
// The attempts run on the test's thread (Login), so each ends before its
// outcome is read; a message the attempt queues for the loop stays queued.
#include "agent/Authentication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/HttpProxyServer.h"
#include "tests/support/LoginFixture.h"
#include "tests/support/RefusingPort.h"
#include "win-common/login/AuthenticationCommon.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/StrRes.h"
#include "win-common/text/StringUtils.h"

namespace {

using nlohmann::json;
using QLAGENT::Authentication;
using QLTEST::LoginServer;
using QLTEST::ScriptedHttpServer;
using QLTEST::StatusRecorder;

std::wstring Text(int id)
{
    return QLCOMMON::GetMessageString(id);
}

bool Queued(Authentication& login, int32_t msg)
{
    const std::deque<int32_t> queue = login.GetMsgQueue();
    return std::find(queue.begin(), queue.end(), msg) != queue.end();
}

class LoginTest : public QLTEST::LoginFixture {
protected:
    // The error that the attempt left on display.
    StatusRecorder::Post Shown() const { return m_status->LastError(); }
};

TEST_F(LoginTest, AcceptedLoginStartsTheBaseConnection)
{
    auto login = Make();
    login->Login();

    ASSERT_TRUE(login->IsLoggedIn());
    EXPECT_EQ(login->GetGatewayUri(), "https://gw.example.test:8443");
    EXPECT_EQ(QLCOMMON::AuthenticationCommon::GetInstanceGatewayUri(), "https://gw.example.test:8443");

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.http.method, "POST");
    EXPECT_EQ(request.http.target, "/api/v1/auth/users/ql-agent/?language=en");
    EXPECT_EQ(request.http.Header("Content-Type"), "Application/Json");
    EXPECT_EQ(request.http.Header("User-Agent"), "Mozilla / 5.0[en](X11; I; FreeBSD 2.2.7 - RELEASE i386)");

    const json& body = request.body;
    ASSERT_TRUE(body.is_object()) << request.http.body;
    EXPECT_EQ(body["appVersion"], m_settings->GetAppVersion());
    EXPECT_EQ(body["appEdition"], "standard");
    EXPECT_EQ(body["appType"], "desktop");
    EXPECT_TRUE(body["osType"].is_string());
    EXPECT_TRUE(body["osVersion"].is_string());
    EXPECT_TRUE(body["macAddresses"].is_array());
    EXPECT_TRUE(body["secure"].is_boolean());
    EXPECT_TRUE(body["deviceName"].is_string());
    EXPECT_EQ(body["authData"], (json{{"userName", "alice"}, {"userPassword", "secret"}}));
    const std::string id = body["baseConnectionId"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;

    const auto starts = m_base->Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].gatewayUri, "https://gw.example.test:8443");
    EXPECT_EQ(starts[0].token, "tok-123");
    EXPECT_EQ(starts[0].baseConnectionId, id);
    EXPECT_EQ(starts[0].proxyHost, "");

    // Connecting was shown, no error; the answer gave no password age.
    const auto posts = m_status->Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].state, 1);
    EXPECT_EQ(posts[0].errorFlag, 0);
    ASSERT_EQ(m_status->PasswordInfos().size(), 1u);
    EXPECT_EQ(m_status->PasswordInfos()[0].period, 0);

    // Neither the password nor the token reaches the log.
    EXPECT_EQ(CountLines("Login request."), 1u);
    EXPECT_TRUE(HasLine(R"("userPassword":"")"));
    EXPECT_TRUE(m_log.LinesWith({"secret"}).empty());
    EXPECT_TRUE(m_log.LinesWith({"tok-123"}).empty());
    EXPECT_EQ(m_log.LinesWith({"level:INFO", "login successfully.", "user_name", "response_time"}).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() / "tvcln.cfg")) << "the settings are saved";
}

TEST_F(LoginTest, LogoutEndsTheSessionButKeepsTheGateway)
{
    auto login = Make();
    login->Login();
    ASSERT_TRUE(login->IsLoggedIn());
    login->Logout();
    EXPECT_FALSE(login->IsLoggedIn());
    EXPECT_EQ(m_base->Stops(), 1);
    EXPECT_EQ(m_status->Posts().back().state, 0);
    EXPECT_EQ(login->GetGatewayUri(), "https://gw.example.test:8443");
    EXPECT_EQ(m_log.LinesWith({"level:INFO", "logout successfully", "user_name"}).size(), 1u);

    // Not logged in: no logout lines, the rest as before.
    login->Logout();
    EXPECT_EQ(CountLines("logout successfully"), 1u);
    EXPECT_EQ(m_base->Stops(), 2);
}

TEST_F(LoginTest, EachAttemptHasItsOwnBaseConnectionId)
{
    auto login = Make();
    login->Login();
    login->Logout();
    login->Login();
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body["baseConnectionId"], requests[1].body["baseConnectionId"]);
    EXPECT_EQ(m_base->Starts().back().baseConnectionId, requests[1].body["baseConnectionId"]);
}

TEST_F(LoginTest, JapaneseAsksForJapanese)
{
    m_settings->m_language_code = L"ja";
    Make()->Login();
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].http.target, "/api/v1/auth/users/ql-agent/?language=ja");
}

TEST_F(LoginTest, PasswordAgeIsPosted)
{
    m_server.Accept("tok-123", "https://gw.example.test:8443",
                    {{"passwordChangedAt", 1700000000}, {"oldPasswordPeriod", 90.7}});
    Make()->Login();
    ASSERT_EQ(m_status->PasswordInfos().size(), 1u);
    EXPECT_EQ(m_status->PasswordInfos()[0].period, 90);
    EXPECT_EQ(m_status->PasswordInfos()[0].changedAt, 1700000000u);
}

// The QLGatewayUri setting wins over the answer, which then need not name one.
TEST_F(LoginTest, GatewaySettingOverridesTheAnswer)
{
    m_settings->m_ql_gateway_uri = "https://override.example.test:9443";
    ScriptedHttpServer::Answer answer;
    answer.body = R"({"token":"tok-123"})";
    m_server.Answer(answer);
    auto login = Make();
    login->Login();
    ASSERT_TRUE(login->IsLoggedIn());
    EXPECT_EQ(m_base->Starts().at(0).gatewayUri, "https://override.example.test:9443");
}

// A refusal shows the server's message with its code as reference number;
// some codes end the retry mode, "291" counts toward giving up.
TEST_F(LoginTest, RefusalsByTheLoginServer)
{
    struct Case {
        int status;
        json code;
        json message;
        int32_t number;
        std::wstring text;
        int32_t counted;
        bool stopsRetrying;
    };
    const Case cases[] = {
        {401, "291", "Wrong password.", 291, L"Wrong password.", 1, false},
        {401, "321", "Locked.", 321, L"Locked.", 0, true},
        {401, "1760", "Suspended.", 1761, L"Suspended.", 0, true},
        {401, "176", "Suspended.", 171, L"Suspended.", 0, true},
        {401, "175", "Other.", 171, L"Other.", 0, false},
        {400, "291", "Bad request.", 291, L"Bad request.", 0, false},
        {400, "321", "Bad request.", 321, L"Bad request.", 0, false},
        {401, nullptr, nullptr, 1, L"", 0, false},
        // Members of another type count as missing; a code out of range as 0.
        {401, 291, json::array({"x"}), 1, L"", 0, false},
        {401, "99999999999999999999", "Huge.", 1, L"Huge.", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.code.dump());
        m_server.Refuse(c.status, c.code, c.message);
        auto login = Make();
        login->Login();
        EXPECT_FALSE(login->IsLoggedIn());
        EXPECT_EQ(Shown().number, c.number);
        EXPECT_EQ(Shown().text, c.text);
        EXPECT_EQ(Shown().state, 1);
        EXPECT_EQ(login->GetIncorrectUsrPassCount(), c.counted);
        EXPECT_EQ(Queued(*login, Authentication::MSG_STOP_LOGIN_RETRY), c.stopsRetrying);
        EXPECT_TRUE(m_base->Starts().empty());
    }
    EXPECT_EQ(m_hooks.ErrorLines().size(), std::size(cases)) << "each refusal has its error line";
}

// A server error without a proxy shows the message table's text for the
// status; the error line names the status.
TEST_F(LoginTest, ServerErrorsWithoutProxy)
{
    struct Case {
        int status;
        int32_t number;
        std::wstring textPart;
    };
    const Case cases[] = {
        {500, 1161, L"Fatal internal error occurred."},
        {503, 1411, L"localhost"},
        {404, 1411, L"localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedHttpServer::Answer answer;
        answer.status = c.status;
        answer.body = "<html>error</html>";
        m_server.Answer(answer);
        Make()->Login();
        EXPECT_EQ(Shown().number, c.number);
        EXPECT_NE(Shown().text.find(c.textPart), std::wstring::npos)
            << QLCOMMON::StringUtils::WstringToString(Shown().text);
        const auto lines = m_hooks.ErrorLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(L"(HTTP status " + std::to_wstring(c.status) + L")"), std::wstring::npos);
    }
}

// Through a proxy, a server error without a code of the login server is
// blamed on the proxy.
TEST_F(LoginTest, ServerErrorThroughProxyIsShownAsTheProxys)
{
    QLTEST::HttpProxyServer proxy(QLTEST::HttpProxyServer::Kind::Tinyproxy);
    m_settings->m_http_use_proxy = true;
    m_settings->m_http_use_manual_proxy_setup = true;
    m_settings->m_http_proxy_host = "127.0.0.1";
    m_settings->m_http_proxy_port = proxy.Port();
    ScriptedHttpServer::Answer answer;
    answer.status = 500;
    m_server.Answer(answer);
    Make()->Login();
    EXPECT_EQ(Shown().number, 1471);
    EXPECT_NE(Shown().text.find(std::to_wstring(proxy.Port())), std::wstring::npos);
    EXPECT_NE(Shown().text.find(L"500"), std::wstring::npos);
    EXPECT_TRUE(HasLine("HTTP Response Error."));
}

// Whatever the answer holds, a malformed one is a coded failure: no login, no
// base connection, the reference number of an unreadable answer.
TEST_F(LoginTest, MalformedAnswers)
{
    const struct {
        int status;
        std::string body;
    } cases[] = {
        {200, "not json"},
        {200, "[1,2]"},
        {200, std::string(100, '[') + std::string(100, ']')},
        {200, R"({"token":5,"gatewayUri":"https://gw.example.test"})"},
        {200, R"({"token":"","gatewayUri":"https://gw.example.test"})"},
        {200, R"({"token":"t\u0001k","gatewayUri":"https://gw.example.test"})"},
        {200, R"({"token":"t\u00e9k","gatewayUri":"https://gw.example.test"})"},
        {200, R"({"token":"tok","gatewayUri":7})"},
        {200, R"({"token":"tok","gatewayUri":""})"},
        {200, R"({"token":"tok","gatewayUri":"https://gw","oldPasswordPeriod":1e20,"passwordChangedAt":5})"},
        {200, R"({"token":"tok","gatewayUri":"https://gw","oldPasswordPeriod":5,"passwordChangedAt":-1})"},
        {200, R"({"token":"tok","gatewayUri":"https://gw","oldPasswordPeriod":5,"passwordChangedAt":4294967296})"},
        {200, R"({"token":"tok","gatewayUri":"https://gw","passwordChangedAt":"2024-01-01"})"},
        {401, "<html>no</html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 80));
        ScriptedHttpServer::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        m_server.Answer(answer);
        auto login = Make();
        login->Login();
        EXPECT_FALSE(login->IsLoggedIn());
        EXPECT_EQ(Shown().number, 6041);
        EXPECT_TRUE(m_base->Starts().empty());
    }
    EXPECT_TRUE(HasLine("authen failed,because pase response error: (not json)"));
    EXPECT_TRUE(HasLine("authen failed,because get response [token] empty"));
    EXPECT_TRUE(HasLine("authen failed,because get response [ql-gateway uri] empty"));
}

// What the login server sends, and the request's own header block, stay
// inside their records: no text of theirs starts a line of the log file or
// breaks an error line.
TEST_F(LoginTest, ServerTextCannotForgeLogLines)
{
    const std::string forged = "\r\ntime:2026-01-01 00:00:00.000 +00:00\tlevel:ERROR\tusername:\tmessage : \"forged\"";
    ScriptedHttpServer::Answer answer;
    answer.status = 200;
    answer.body = "oops" + forged;
    m_server.Answer(answer);
    Make()->Login();
    m_server.Refuse(401, "291", "Wrong password." + forged);
    Make()->Login();

    const auto lines = m_log.Lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("time:") && !line.starts_with("time:2026-01-01")) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
    EXPECT_FALSE(m_log.LinesWith({"Login response.", R"(oops\r\ntime:2026-01-01)", R"(\tlevel:ERROR\t)"}).empty());
    EXPECT_EQ(CountLines(R"("Content-Type: Application/Json\r\nUser-Agent: Mozilla)"), 2u);

    const auto errors = m_hooks.ErrorLinesWith(L"Wrong password.");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find_first_of(L"\r\n"), std::wstring::npos);
    EXPECT_NE(errors[0].find(L"Wrong password.\\r\\ntime:2026-01-01"), std::wstring::npos);
}

// An answer that is not JSON may still carry a token or a password: the log
// keeps only its length and its head, with those values masked.
TEST_F(LoginTest, UnreadableAnswerKeepsItsSecretsOutOfTheLog)
{
    const std::string cases[] = {
        R"({"gatewayUri":"https://gw.example.test","token":"tok-SECRET-1",)",
        R"({"token": "tok-SECRET-2" "password":"pw-SECRET-3"})",
        R"({"gatewayUri":"https://gw","token":"tok-SECRET-4"} trailing)",
        R"(<html>{"data":"{\"token\":\"tok-SECRET-5\"}"}</html>)",
        std::string(300, 'x') + R"({"token":"tok-SECRET-6"})",
    };
    for (const std::string& body : cases) {
        ScriptedHttpServer::Answer answer;
        answer.body = body;
        m_server.Answer(answer);
        auto login = Make();
        login->Login();
        EXPECT_FALSE(login->IsLoggedIn());
    }
    EXPECT_TRUE(m_log.LinesWith({"SECRET"}).empty());
    EXPECT_EQ(m_log.LinesWith({"authen failed,because pase response error: (", R"("token":"***")"}).size(), 2u);
    EXPECT_EQ(m_log.LinesWith({"Login response.", R"("token":"***")"}).size(), 2u);
    EXPECT_EQ(m_log.LinesWith({"authen failed,because pase response error: (", "length : 324"}).size(), 1u);
    EXPECT_EQ(m_log.LinesWith({"authen failed,because pase response error: (" + std::string(256, 'x') + ")"}).size(),
              1u);
}

TEST_F(LoginTest, TimedOutAnswer)
{
    m_settings->m_https_timeout = 1;
    ScriptedHttpServer::Answer answer;
    answer.delay = std::chrono::seconds(30);
    m_server.Answer(answer);
    Make()->Login();
    EXPECT_EQ(Shown().number, 1931);
    EXPECT_EQ(Shown().text, Text(QLCOMMON::TEXTID_LOGIN_TIMED_OUT));
}

// Nothing listens: the pre-check of an https server and the request to a
// plain loopback server both show that the server cannot be reached.
TEST_F(LoginTest, RefusedPort)
{
    QLTEST::RefusingPort port;
    for (const char* scheme : {"https", "http"}) {
        SCOPED_TRACE(scheme);
        m_settings->m_ql_core_api_uri = std::string(scheme) + "://127.0.0.1:" + std::to_string(port.Port());
        Make()->Login();
        EXPECT_EQ(Shown().number, 1411);
        EXPECT_NE(Shown().text.find(L"127.0.0.1"), std::wstring::npos);
        EXPECT_NE(Shown().text.find(std::to_wstring(port.Port())), std::wstring::npos);
    }
    EXPECT_TRUE(HasLine("Failed to connect to the Quillora server."));
}

// A certificate problem is shown with its reason and the retry mode goes on.
TEST_F(LoginTest, CertificateProblems)
{
    const QLTEST::TestCA stranger("Stranger CA");
    QLTEST::CertificateSpec expired;
    expired.notBeforeOffset = -10L * 24 * 3600;
    expired.notAfterOffset = -24L * 3600;
    QLTEST::CertificateSpec otherName;
    otherName.commonName = "other.example.test";
    otherName.altNames = {"other.example.test"};
    const QLTEST::IssuedCertificate certificates[] = {stranger.Issue(), m_ca.Issue(expired), m_ca.Issue(otherName)};
    for (const auto& certificate : certificates) {
        LoginServer server(certificate);
        m_settings->m_ql_core_api_uri = server.BaseUrl();
        auto login = Make();
        login->Login();
        EXPECT_FALSE(login->IsLoggedIn());
        EXPECT_TRUE(server.Requests().empty());
        EXPECT_EQ(Shown().number, 431);
        EXPECT_EQ(Shown().text.rfind(Text(QLCOMMON::TEXTID_CERTIFICATE_ENDS), 0), 0u);
        EXPECT_GT(Shown().text.size(), Text(QLCOMMON::TEXTID_CERTIFICATE_ENDS).size())
            << "the checker's reason follows";
        EXPECT_FALSE(Queued(*login, Authentication::MSG_STOP_LOGIN_RETRY));
    }
    EXPECT_EQ(CountLines("ql-agent-000-002"), std::size(certificates));
    EXPECT_TRUE(m_hooks.ErrorLines().empty()) << "no common report";
}

// With EnableSSLErrCancel the pre-check's complaint lets the login go on.
TEST_F(LoginTest, CertificateProblemLetThrough)
{
    const QLTEST::TestCA stranger("Stranger CA");
    const std::string& strangerPem = stranger.CertificatePem();
    const char* const preCheckTrust[] = {strangerPem.c_str(), ""};
    m_settings->m_enable_ssl_err_cancel = true;
    auto login = Make(preCheckTrust);
    login->Login();
    EXPECT_TRUE(login->IsLoggedIn());
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

// The password would travel in clear: a plain address is used only for this
// machine.
TEST_F(LoginTest, PlainHttpOnlyToLoopback)
{
    LoginServer plain;
    plain.Accept("tok-9", "http://127.0.0.1:1");
    m_settings->m_ql_core_api_uri = plain.BaseUrl();
    auto login = Make();
    login->Login();
    EXPECT_TRUE(login->IsLoggedIn());

    login->Logout();
    for (const char* uri : {"http://login.example.test", "login.example.test:8080", "http://10.0.0.1"}) {
        m_settings->m_ql_core_api_uri = uri;
        login->Login();
        EXPECT_FALSE(login->IsLoggedIn());
        EXPECT_EQ(Shown().number, 5081) << uri;
    }
    EXPECT_EQ(CountLines("Login server address is plain http to a host that is not loopback."), 3u);
    EXPECT_EQ(m_server.Requests().size(), 0u);
}

// Missing settings are reported with the setting's name.
TEST_F(LoginTest, MissingSettings)
{
    m_settings->m_app_edition.clear();
    Make()->Login();
    EXPECT_EQ(Shown().number, 5081);
    ASSERT_FALSE(m_hooks.ErrorLines().empty());
    EXPECT_NE(m_hooks.ErrorLines().back().find(L"\"AppEdition\""), std::wstring::npos);

    m_settings->m_app_edition = "standard";
    m_settings->m_ql_core_api_uri.clear();
    Make()->Login();
    EXPECT_NE(m_hooks.ErrorLines().back().find(L"\"QLCoreApiUri\""), std::wstring::npos);

    m_settings.reset();
    Make()->Login();
    EXPECT_EQ(Shown().number, 5081);
    EXPECT_TRUE(m_server.Requests().empty());
}

} // namespace
