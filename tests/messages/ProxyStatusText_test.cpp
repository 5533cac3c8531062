// The proxy-status text: which statuses it shows, the status read from a
// refused tunnel's report, and the failure raised with it.
#include "win-common/messages/ProxyStatusText.h"

#include "win-common/messages/MessageIds.h"
#include "win-common/messages/StrRes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace QLCOMMON {
namespace {

TEST(ProxyStatusTextTest, ShowsTheStatusesFrom100To505)
{
    const struct {
        int64_t status;
        bool shown;
    } cases[] = {
        {INT64_MIN, false}, {-1, false}, {0, false},   {99, false},  {100, true},
        {407, true},        {505, true}, {506, false}, {999, false}, {INT64_MAX, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProxyStatusText::IsShown(c.status), c.shown) << c.status;
    }
}

TEST(ProxyStatusTextTest, ReadsTheStatusAtTheFrontOfTheReport)
{
    const struct {
        const wchar_t* report;
        std::optional<int32_t> status;
    } cases[] = {
        {L"503", 503},
        {L"100", 100},
        {L"505", 505},
        {L"99", std::nullopt},
        {L"506", std::nullopt},
        {L" 503", 503},                    // blanks before the number
        {L"+503", 503},                    // a sign
        {L"503 Service Unavailable", 503}, // the reason after it
        {L"-503", std::nullopt},
        {L"", std::nullopt},
        {L"Service Unavailable", std::nullopt},
        {L"0x1F7", std::nullopt},                   // read as 0
        {L"99999999999999999999999", std::nullopt}, // beyond any integer
        {L"-9223372036854775808", std::nullopt},    // the lowest long
        {L"4294967799", std::nullopt},              // 503 once cut to 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProxyStatusText::FromReport(c.report), c.status)
            << "report \"" << testing::PrintToString(std::wstring(c.report)) << "\"";
    }
}

TEST(ProxyStatusTextTest, FailureNamesTheProxyAndTheStatusTwice)
{
    StrRes::Instance().languageIndex = 0;
    StrRes::Instance().variant = 0;
    ProxyInfo proxy;
    proxy.Parse("proxy.example:3128", -1);
    const QLException failure = ProxyStatusText::Failure(proxy, 503);
    EXPECT_EQ(failure.GetId(), TEXTID_PROXY_STATUS);
    const std::wstring text = failure.GetText();
    EXPECT_EQ(text.rfind(L"An error occurred in HTTP Proxy [proxy.example : 3128] ([status code : 503]).", 0), 0u)
        << testing::PrintToString(text);
    EXPECT_NE(text.find(L"[status code  : 503] to confirm"), std::wstring::npos) << testing::PrintToString(text);
}

} // namespace
} // namespace QLCOMMON
