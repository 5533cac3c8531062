#include "win-common/http/HttpFailure.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/CaughtFailure.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TcpSinkServer.h"
#include "win-common/error/WinErrors.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"

namespace {

using QLCOMMON::HttpFailure;
using QLCOMMON::LOG_ERROR;
using Mapping = HttpFailure::Mapping;

struct Expected {
    int32_t id;              // 0: an Exception is expected
    const wchar_t* textPart; // within the QLException's text
    const char* code;        // the Exception's code (compared by identity) ...
    int32_t value;           // ... and value
    const wchar_t* line;     // the ERROR line's message; nullptr: no ERROR line
    const char* messageId;
};

void ExpectOutcome(const QLTEST::CaughtFailure& thrown, const Expected& expected, const QLTEST::LogHookRecorder& log)
{
    if (expected.id != 0) {
        EXPECT_EQ(thrown.id, expected.id);
        EXPECT_NE(thrown.text.find(expected.textPart), std::wstring::npos)
            << std::string(thrown.text.begin(), thrown.text.end());
    } else {
        EXPECT_EQ(thrown.code, expected.code);
        EXPECT_EQ(thrown.value, expected.value);
    }
    const auto errors = log.LinesWith(LOG_ERROR, L"");
    if (expected.line == nullptr) {
        EXPECT_TRUE(errors.empty());
        return;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::wstring(L"message : \"") + expected.line + L"\""), std::wstring::npos)
        << std::string(errors[0].begin(), errors[0].end());
    const std::string id = std::string("messageid : \"") + expected.messageId + "\"";
    EXPECT_NE(errors[0].find(std::wstring(id.begin(), id.end())), std::wstring::npos);
}

enum class Proxy { None, Reachable, Unreachable };

struct MappingCase {
    const char* name;
    Mapping mapping;
    uint32_t error;
    Proxy proxy;
    int64_t status;
    Expected expected;
};

// clang-format off
const MappingCase kMappingCases[] = {
    {"TimeOutInEveryMapping", Mapping::Download, 12002, Proxy::Reachable, -1,
     {193, L"timed out", nullptr, 0, L"HTTP Timed out.", "ql-client-win-901-004"}},
    {"NameOfServerWhenTheProxyIsUsable", Mapping::Receive, 12007, Proxy::None, -1,
     {144, L"[login.example]", nullptr, 0, L"Host Name Resolve Failed.", "ql-client-win-901-002"}},
    {"NameOfProxyWhenItCannotBeReached", Mapping::Send, 12007, Proxy::Unreachable, -1,
     {145, L"[127.0.0.1]", nullptr, 0, L"Proxy Name Resolve Failed.", "ql-client-win-901-003"}},
    {"ProxyLoginWithoutALine", Mapping::Send, 12015, Proxy::Reachable, -1,
     {0, nullptr, QLCOMMON::RC_006_011_001, 407, nullptr, nullptr}},
    {"CannotConnectNamesTheServer", Mapping::Download, 12029, Proxy::None, -1,
     {141, L"[login.example : 8443]", nullptr, 0, L"HTTP cannot connect.", "ql-client-win-901-006"}},
    {"DisconnectedWhileSending", Mapping::Send, 12030, Proxy::None, -1,
     {0, nullptr, QLCOMMON::RC_019_016_003, 0, L"HTTP Disconnected.", "ql-client-win-902-002"}},
    {"DisconnectedWhileReceivingWithoutALine", Mapping::Receive, 12030, Proxy::None, -1,
     {0, nullptr, QLCOMMON::RC_019_016_003, 0, nullptr, nullptr}},
    {"DisconnectedDuringADownload", Mapping::Download, 12030, Proxy::None, -1,
     {197, L"disconnected", nullptr, 0, L"HTTP Disconnected.", "ql-client-win-902-002"}},
    {"OtherSendFailureWithAUsableProxy", Mapping::Send, 12152, Proxy::Reachable, -1,
     {141, L"[login.example : 8443]", nullptr, 0, L"HTTP cannot connect.", "ql-client-win-901-006"}},
    {"OtherSendFailureWithAnUnreachableProxy", Mapping::Send, 12175, Proxy::Unreachable, -1,
     {142, L"[127.0.0.1 : ", nullptr, 0, L"Failed to connect to the proxy server.", "ql-client-win-901-005"}},
    {"OtherReceiveFailureWithAUsableProxy", Mapping::Receive, 12152, Proxy::None, 403,
     {0, nullptr, QLCOMMON::RC_019_016_004, 0, nullptr, nullptr}},
    {"ProxyStatusShownWhenTheProxyCannotBeReached", Mapping::Receive, 12152, Proxy::Unreachable, 403,
     {QLCOMMON::TEXTID_PROXY_STATUS, L"[status code : 403]", nullptr, 0, L"HTTP Response Error.", "ql-client-win-901-001"}},
    {"HighestStatusShown", Mapping::Receive, 12152, Proxy::Unreachable, 505,
     {147, L"[status code : 505]", nullptr, 0, L"HTTP Response Error.", "ql-client-win-901-001"}},
    {"StatusAbove505NotShown", Mapping::Receive, 12152, Proxy::Unreachable, 506,
     {0, nullptr, QLCOMMON::RC_019_016_004, 1, nullptr, nullptr}},
    {"NoStatusNotShown", Mapping::Receive, 12152, Proxy::Unreachable, 0,
     {0, nullptr, QLCOMMON::RC_019_016_004, 1, nullptr, nullptr}},
    {"DownloadErrorStatusWithoutProxy", Mapping::Download, 0, Proxy::None, 404,
     {0, nullptr, QLCOMMON::RC_019_016_004, 0, nullptr, nullptr}},
    {"DownloadErrorStatusWithAnUnreachableProxy", Mapping::Download, 0, Proxy::Unreachable, 404,
     {147, L"[status code : 404]", nullptr, 0, L"HTTP Response Error.", "ql-client-win-901-001"}},
};
// clang-format on

class HttpFailureMapping : public testing::TestWithParam<MappingCase> {
protected:
    QLCOMMON::ProxyInfo ProxyFor(Proxy kind)
    {
        QLCOMMON::ProxyInfo proxy;
        if (kind == Proxy::Reachable) {
            proxy.Parse("127.0.0.1:" + std::to_string(m_reachable.Port()), -1);
        } else if (kind == Proxy::Unreachable) {
            proxy.Parse("127.0.0.1:" + std::to_string(m_refusing.Port()), -1);
        }
        return proxy;
    }

    QLTEST::TcpSinkServer m_reachable;
    QLTEST::RefusingPort m_refusing;
    const QLCOMMON::UrlInfo m_server{"https://login.example:8443/api", -1};
};

TEST_P(HttpFailureMapping, ThrowsAndLogsTheOutcomeOfItsRow)
{
    const MappingCase& row = GetParam();
    const QLCOMMON::ProxyInfo proxy = ProxyFor(row.proxy);
    const QLTEST::LogHookRecorder log;
    const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of(
        [&] { HttpFailure::Throw(row.mapping, row.error, row.status, m_server, proxy, L"/api/login"); });
    ExpectOutcome(thrown, row.expected, log);
}

INSTANTIATE_TEST_SUITE_P(Table, HttpFailureMapping, testing::ValuesIn(kMappingCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HttpFailureMapping, OnlyTheSendMappingNamesTheRequestTarget)
{
    for (const Mapping mapping : {Mapping::Send, Mapping::Receive, Mapping::Download}) {
        const QLTEST::LogHookRecorder log;
        QLTEST::CaughtFailure::Of([&] {
            HttpFailure::Throw(mapping, QLCOMMON::ERROR_WINHTTP_CANNOT_CONNECT, -1, m_server, {}, L"/api/login");
        });
        const auto lines = log.LinesWith(LOG_ERROR, L"HTTP cannot connect.");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].find(L"api : \"/api/login\"") != std::wstring::npos, mapping == Mapping::Send);
    }
}

struct PreCheckCase {
    const char* name;
    int32_t result;
    const wchar_t* message;
    Expected expected;
};

// clang-format off
const PreCheckCase kPreCheckCases[] = {
    {"TlsSetUpFailure", 1, L"", {141, L"[login.example : 8443]", nullptr, 0, L"Failed to connect to the Quillora server.", "ql-client-win-901-006"}},
    {"ConnectFailure", 5, L"", {141, L"[login.example : 8443]", nullptr, 0, L"Failed to connect to the Quillora server.", "ql-client-win-901-006"}},
    {"ProxyStatusShown", 6, L"403", {QLCOMMON::TEXTID_PROXY_STATUS, L"[status code : 403]", nullptr, 0, L"HTTP Response Error.", "ql-client-win-901-001"}},
    {"ProxyMessageWithoutANumber", 6, L"abc", {QLCOMMON::TEXTID_PROXY_UNREACHABLE, L"[proxy.example : 3128]", nullptr, 0, L"Failed to connect to the proxy server.", "ql-client-win-901-005"}},
    {"ProxyStatusOutOfRange", 6, L"600", {QLCOMMON::TEXTID_PROXY_UNREACHABLE, L"[proxy.example : 3128]", nullptr, 0, L"Failed to connect to the proxy server.", "ql-client-win-901-005"}},
    {"ProxyNumberBeyondInt", 6, L"99999999999", {QLCOMMON::TEXTID_PROXY_UNREACHABLE, L"[proxy.example : 3128]", nullptr, 0, L"Failed to connect to the proxy server.", "ql-client-win-901-005"}},
    {"ServerNameNotResolved", 7, L"", {144, L"[login.example]", nullptr, 0, L"Host Name Resolve Failed.", "ql-client-win-901-002"}},
    {"ProxyNameNotResolved", 8, L"", {145, L"[proxy.example]", nullptr, 0, L"Proxy Name Resolve Failed.", "ql-client-win-901-003"}},
    {"TimedOut", 9, L"", {193, L"timed out", nullptr, 0, L"HTTP Timed out.", "ql-client-win-901-004"}},
    {"ProxyAuthenticationRequired", 10, L"", {0, nullptr, QLCOMMON::RC_006_011_001, 407, nullptr, nullptr}},
    {"UntrustedCertificate", 2, L"issuer unknown", {0, nullptr, QLCOMMON::RC_000_002, 2, nullptr, nullptr}},
    {"HostMismatch", 4, L"name differs", {0, nullptr, QLCOMMON::RC_000_002, 4, nullptr, nullptr}},
};
// clang-format on

class HttpFailurePreCheck : public testing::TestWithParam<PreCheckCase> {};

TEST_P(HttpFailurePreCheck, ThrowsAndLogsTheOutcomeOfItsResult)
{
    const PreCheckCase& row = GetParam();
    const QLCOMMON::UrlInfo server("https://login.example:8443/app.json", -1);
    QLCOMMON::ProxyInfo proxy;
    proxy.Parse("proxy.example:3128", -1);
    const QLTEST::LogHookRecorder log;
    const QLTEST::CaughtFailure thrown = QLTEST::CaughtFailure::Of([&] {
        HttpFailure::ThrowPreCheck(row.result, row.message, server, proxy, "https://login.example:8443/app.json", &log);
    });
    ExpectOutcome(thrown, row.expected, log);
    if (row.expected.code == QLCOMMON::RC_000_002) {
        EXPECT_EQ(thrown.detail, std::string(row.message, row.message + wcslen(row.message)));
    }
    for (const auto& line : log.LinesWith(LOG_ERROR, L"")) {
        EXPECT_NE(line.find(L"this : 0x"), std::wstring::npos);
        EXPECT_NE(line.find(L"thread : 0x"), std::wstring::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpFailurePreCheck, testing::ValuesIn(kPreCheckCases),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
