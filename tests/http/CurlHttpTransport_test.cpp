#include "win-common/http/CurlHttpTransport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RefusingPort.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestCA.h"
#include "win-common/error/WinErrors.h"

namespace {

using QLCOMMON::CurlHttpTransport;
using QLTEST::ScriptedHttpServer;

constexpr int64_t kTimeoutMs = 10000;

// What one exchange gave: the first failing step's error (0 when none), the
// answer's status, head and body.
struct Exchange {
    uint32_t error = 0;
    uint32_t status = 0;
    std::string head;
    std::string body;
};

Exchange Perform(CurlHttpTransport& transport, const std::string& url, const std::string& verb,
                 const std::string& target, const std::string& headers = {}, const std::string& body = {},
                 const QLCOMMON::ProxyInfo& proxy = {})
{
    Exchange result;
    const QLCOMMON::UrlInfo server(url, -1);
    EXPECT_TRUE(transport.Connect(server, kTimeoutMs));
    EXPECT_TRUE(transport.OpenRequest(verb, target));
    EXPECT_TRUE(transport.SetProxy(proxy));
    result.error = transport.Send(headers, body);
    if (result.error == 0) {
        result.error = transport.ReceiveResponse();
    }
    if (result.error != 0) {
        return result;
    }
    result.status = transport.GetStatusCode();
    result.head = transport.GetRawHeaders();
    for (;;) {
        size_t available = 0;
        result.error = transport.QueryDataAvailable(available);
        if (result.error != 0 || available == 0) {
            return result;
        }
        std::string block(available, '\0');
        size_t read = 0;
        EXPECT_EQ(transport.ReadData(reinterpret_cast<unsigned char*>(block.data()), available, read), 0u);
        result.body.append(block, 0, read);
    }
}

// Sets environment variables for the life of the object.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::string>& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(CurlHttpTransport, SendsTheRequestAsTheWindowsClientWould)
{
    ScriptedHttpServer server;
    server.Script("/api/login/", {.body = R"({"token":"t"})"});
    const std::string body(1024 * 1024 + 1, 'b'); // large enough that libcurl would ask "Expect: 100-continue"
    CurlHttpTransport transport;
    const Exchange exchange = Perform(transport, server.Url(""), "POST", "/api/login/?language=en",
                                      "Content-Type: Application/Json\r\nUser-Agent: Agent/1.0", body);
    ASSERT_EQ(exchange.error, 0u);
    EXPECT_EQ(exchange.status, 200u);
    EXPECT_EQ(exchange.body, R"({"token":"t"})");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const ScriptedHttpServer::Request& seen = requests[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/login/?language=en");
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.Header("Content-Type"), "Application/Json");
    EXPECT_EQ(seen.Header("User-Agent"), "Agent/1.0");
    EXPECT_EQ(seen.Header("Pragma"), "no-cache");
    EXPECT_EQ(seen.Header("Cache-Control"), "no-cache");
    EXPECT_FALSE(seen.HasHeader("Expect"));
    EXPECT_FALSE(seen.HasHeader("Accept"));
}

TEST(CurlHttpTransport, GetCarriesNoBodyAndNoContentType)
{
    ScriptedHttpServer server;
    server.Script("/app.json", {.body = "{}"});
    CurlHttpTransport transport;
    const Exchange exchange = Perform(transport, server.Url(""), "GET", "/app.json");
    ASSERT_EQ(exchange.error, 0u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_FALSE(requests[0].HasHeader("Content-Type"));
    EXPECT_FALSE(requests[0].HasHeader("Content-Length"));
}

TEST(CurlHttpTransport, HeadHoldsOnlyTheFinalAnswerAfterARedirect)
{
    ScriptedHttpServer server;
    server.Script("/old", {.status = 302, .headers = {{"Location", "/new"}}, .body = "moved"});
    server.Script("/new", {.headers = {{"X-Final", "yes"}}, .body = "here"});
    CurlHttpTransport transport;
    const Exchange exchange = Perform(transport, server.Url(""), "GET", "/old");
    ASSERT_EQ(exchange.error, 0u);
    EXPECT_EQ(exchange.status, 200u);
    EXPECT_EQ(exchange.body, "here");
    EXPECT_EQ(exchange.head.rfind("HTTP/1.1 200", 0), 0u) << exchange.head;
    EXPECT_NE(exchange.head.find("X-Final: yes\r\n"), std::string::npos);
    EXPECT_EQ(exchange.head.find("Location"), std::string::npos);
    EXPECT_EQ(exchange.head.substr(exchange.head.size() - 4), "\r\n\r\n");
}

TEST(CurlHttpTransport, EnvironmentProxiesAreNeverUsed)
{
    ScriptedHttpServer server;
    server.Script("/x", {.body = "direct"});
    const QLTEST::RefusingPort dead;
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(dead.Port());
    const ScopedEnvironment environment({{"http_proxy", deadProxy},
                                         {"HTTP_PROXY", deadProxy},
                                         {"https_proxy", deadProxy},
                                         {"HTTPS_PROXY", deadProxy},
                                         {"ALL_PROXY", deadProxy},
                                         {"all_proxy", deadProxy}});
    CurlHttpTransport transport;
    const Exchange exchange = Perform(transport, server.Url(""), "GET", "/x");
    EXPECT_EQ(exchange.error, 0u);
    EXPECT_EQ(exchange.body, "direct");
}

TEST(CurlHttpTransport, NoProxyOfTheEnvironmentNeverBypassesTheProxy)
{
    ScriptedHttpServer origin;
    ScriptedHttpServer proxy; // a forward proxy sees the absolute URL as its target
    const ScopedEnvironment environment({{"NO_PROXY", "*"}, {"no_proxy", "*"}});
    QLCOMMON::ProxyInfo proxyInfo;
    proxyInfo.Parse("127.0.0.1:" + std::to_string(proxy.Port()), -1);
    CurlHttpTransport transport;
    Perform(transport, origin.Url(""), "GET", "/x", {}, {}, proxyInfo);
    EXPECT_TRUE(origin.Requests().empty());
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, origin.Url("/x"));
}

TEST(CurlHttpTransport, CertificatesAreAlwaysVerified)
{
    const QLTEST::TestCA ca;
    const QLTEST::TestCA other("Other Root CA");
    struct Case {
        const char* name;
        QLTEST::IssuedCertificate certificate;
        std::string trusted; // empty: the system's bundle
        uint32_t error;
    };
    const Case cases[] = {
        {"issued by the trusted CA", ca.Issue(), ca.CertificatePem(), 0},
        {"unknown to the system bundle", ca.Issue(), "", QLCOMMON::ERROR_WINHTTP_SECURE_FAILURE},
        {"issued by another CA", other.Issue(), ca.CertificatePem(), QLCOMMON::ERROR_WINHTTP_SECURE_FAILURE},
        {"for another host", ca.Issue({.commonName = "other.example", .altNames = {"other.example"}}),
         ca.CertificatePem(), QLCOMMON::ERROR_WINHTTP_SECURE_FAILURE},
        {"expired", ca.Issue({.notBeforeOffset = -7200, .notAfterOffset = -3600}), ca.CertificatePem(),
         QLCOMMON::ERROR_WINHTTP_SECURE_FAILURE},
    };
    for (const Case& c : cases) {
        ScriptedHttpServer server(c.certificate.chainPem, c.certificate.keyPem);
        server.Script("/x", {.body = "secret"});
        CurlHttpTransport transport(c.trusted);
        const Exchange exchange = Perform(transport, server.Url(""), "GET", "/x");
        EXPECT_EQ(exchange.error, c.error) << c.name;
        EXPECT_EQ(server.Requests().size(), c.error == 0 ? 1u : 0u) << c.name;
    }
}

TEST(CurlHttpTransport, LargeBodyArrivesWholeAndInOrder)
{
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>((i * 31 + i / 4096) & 0xff);
    }
    ScriptedHttpServer server;
    server.Script("/big", {.contentType = "application/octet-stream", .body = body, .pieceSize = 65536});
    CurlHttpTransport transport;
    const Exchange exchange = Perform(transport, server.Url(""), "GET", "/big");
    ASSERT_EQ(exchange.error, 0u);
    EXPECT_EQ(exchange.body.size(), body.size());
    EXPECT_TRUE(exchange.body == body);
}

TEST(CurlHttpTransport, LibcurlResultsBecomeWindowsHttpErrors)
{
    const std::pair<CURLcode, uint32_t> table[] = {
        {CURLE_OK, 0},
        {CURLE_COULDNT_RESOLVE_PROXY, QLCOMMON::ERROR_WINHTTP_NAME_NOT_RESOLVED},
        {CURLE_COULDNT_RESOLVE_HOST, QLCOMMON::ERROR_WINHTTP_NAME_NOT_RESOLVED},
        {CURLE_COULDNT_CONNECT, QLCOMMON::ERROR_WINHTTP_CANNOT_CONNECT},
        {CURLE_OPERATION_TIMEDOUT, QLCOMMON::ERROR_WINHTTP_TIMEOUT},
        {CURLE_SEND_ERROR, QLCOMMON::ERROR_WINHTTP_CONNECTION_ERROR},
        {CURLE_RECV_ERROR, QLCOMMON::ERROR_WINHTTP_CONNECTION_ERROR},
        {CURLE_PARTIAL_FILE, QLCOMMON::ERROR_WINHTTP_CONNECTION_ERROR},
        {CURLE_GOT_NOTHING, QLCOMMON::ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
        {CURLE_WEIRD_SERVER_REPLY, QLCOMMON::ERROR_WINHTTP_INVALID_SERVER_RESPONSE},
        {CURLE_SSL_CONNECT_ERROR, QLCOMMON::ERROR_WINHTTP_SECURE_FAILURE},
        {CURLE_PEER_FAILED_VERIFICATION, QLCOMMON::ERROR_WINHTTP_SECURE_FAILURE},
        {CURLE_TOO_MANY_REDIRECTS, QLCOMMON::ERROR_WINHTTP_INTERNAL_ERROR},
    };
    for (const auto& [result, error] : table) {
        EXPECT_EQ(CurlHttpTransport::WinHttpErrorFor(result), error) << result;
    }
}

} // namespace
