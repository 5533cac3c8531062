#include "win-common/text/WinFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using QLCOMMON::WinFormat;

struct FormatCase {
    const wchar_t* templ;
    std::vector<WinFormat::Arg> args;
    std::wstring expected;
};

// Names the case by its template in the test list.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << testing::PrintToString(std::wstring(c.templ));
}

class WinFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(WinFormatTest, RendersAsWsprintf)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(WinFormat::FormatList(c.templ, c.args), c.expected)
        << "template: " << testing::PrintToString(std::wstring(c.templ));
}

const int32_t minusFive = -5;
const int64_t big = 0x123456789LL;
const std::string utf8Japanese = "\xE6\x97\xA5\xE6\x9C\xAC"; // 日本

INSTANTIATE_TEST_SUITE_P(
    Conversions, WinFormatTest,
    testing::Values(
        // %s is wide in a wide template; %S and %hs take narrow UTF-8 text.
        FormatCase{L"host %s port %d", {L"gw.example", 443}, L"host gw.example port 443"},
        FormatCase{L"[%S]", {utf8Japanese}, L"[\u65E5\u672C]"}, FormatCase{L"[%hs]", {"abc"}, L"[abc]"},
        FormatCase{L"[%ls]", {L"w"}, L"[w]"}, FormatCase{L"[%s]", {L""}, L"[]"},
        // Integers are 32 bits unless I64 says otherwise.
        FormatCase{L"%d", {minusFive}, L"-5"}, FormatCase{L"%u", {minusFive}, L"4294967291"},
        FormatCase{L"%d", {big}, L"591751049"}, FormatCase{L"%I64d", {big}, L"4886718345"},
        FormatCase{L"%I64X", {big}, L"123456789"},
        FormatCase{L"%x|%X|%lx", {0x2efd, 0x2efd, 0xABCDu}, L"2efd|2EFD|abcd"},
        FormatCase{L"%d", {INT32_MIN}, L"-2147483648"}, FormatCase{L"%I64d", {INT64_MIN}, L"-9223372036854775808"},
        FormatCase{L"%hd", {70000}, L"4464"},
        // Width, zero padding, left alignment, precision, prefix.
        FormatCase{L"%02d:%02d", {5, 30}, L"05:30"}, FormatCase{L"%03d", {7}, L"007"},
        FormatCase{L"%05d", {-42}, L"-0042"}, FormatCase{L"[%4d][%-4d]", {7, 7}, L"[   7][7   ]"},
        FormatCase{L"[%-05d]", {7}, L"[7    ]"}, FormatCase{L"%.3d", {7}, L"007"},
        FormatCase{L"%#x %#X %#x", {255, 255, 0}, L"0xff 0XFF 0"},
        FormatCase{L"[%.2s][%5s]", {L"abcdef", L"ab"}, L"[ab][   ab]"},
        // Characters, pointers, percent and unknown conversions.
        FormatCase{L"%c%C", {L'\u65E5', 'a'}, L"\u65E5a"},
        FormatCase{L"%p", {static_cast<const void*>(nullptr)}, L"0000000000000000"},
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a pointer of a known value, never dereferenced
        FormatCase{L"%p", {reinterpret_cast<const void*>(uintptr_t{0xABC})}, L"0000000000000ABC"},
        FormatCase{L"100%% %q", {}, L"100% q"},
        // Unused arguments are ignored; missing or mismatched ones write nothing.
        FormatCase{L"only %s", {L"one", 2, L"three"}, L"only one"}, FormatCase{L"a%db%sc", {}, L"abc"},
        FormatCase{L"[%d][%s]", {L"text", 5}, L"[][]"}, FormatCase{L"[%5d]", {}, L"[]"},
        FormatCase{L"dangling %", {1}, L"dangling "}, FormatCase{L"%l", {1}, L""},
        // A huge width is capped rather than allocated.
        FormatCase{L"%999999999999d", {1}, std::wstring(4095, L' ') + L"1"}));

TEST(WinFormat, VariadicFormMatchesList)
{
    const std::wstring host = L"proxy.local";
    EXPECT_EQ(WinFormat::Format(L"Cannot connect to %s:%d (%s)", host, 8080, "utf8"),
              L"Cannot connect to proxy.local:8080 (utf8)");
    EXPECT_EQ(WinFormat::Format(L"no arguments %d"), L"no arguments ");
}

} // namespace
