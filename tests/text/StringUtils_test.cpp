#include "win-common/text/StringUtils.h"

#include "tests/support/AllocationFailure.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using QLCOMMON::StringUtils;
using namespace std::string_literals;

TEST(StringUtilsConversion, WideToUtf8)
{
    const struct {
        std::wstring input;
        int length;
        std::string expected;
    } cases[] = {
        {L"", -1, ""},
        {L"abc", 0, ""},
        {L"abc", -2, ""},
        {L"ab\0cd"s, 5, "ab\0cd"s},
        {L"ab\0cd"s, -1, "ab"},
        {L"abcdef", 3, "abc"},
        {L"a\u00e9\u3042\U0001F600", -1, "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
        {std::wstring{L'a', wchar_t(0xD800), L'b'}, -1,
         "a\xEF\xBF\xBD"
         "b"},
        {std::wstring{wchar_t(0xDC00)}, -1, "\xEF\xBF\xBD"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, -1, "\xF0\x9F\x98\x80"},
        {std::wstring{wchar_t(0x110000)}, -1, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtils::WstringToString(c.input.c_str(), c.length), c.expected)
            << testing::PrintToString(c.expected);
    }
    EXPECT_EQ(StringUtils::WstringToString(L"x\0y"s), "x\0y"s);
}

TEST(StringUtilsConversion, Utf8ToWide)
{
    const struct {
        std::string input;
        int length;
        std::wstring expected;
    } cases[] = {
        {"", -1, L""},
        {"abc", 0, L""},
        {"ab\0cd"s, 5, L"ab\0cd"s},
        {"ab\0cd"s, -1, L"ab"},
        {"\xE3\x81\x82\xF0\x9F\x98\x80", -1, L"\u3042\U0001F600"},
        {"a\x80z", -1, L"a\uFFFDz"}, // stray continuation byte
        {"\xE3\x81", -1, L"\uFFFD"}, // cut at the end
        {"\xE3\x81"
         "a",
         -1, L"\uFFFDa"},                                      // cut before the next character
        {"\xC0\xAF", -1, L"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", -1, L"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", -1, L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xFF"
         "b",
         -1, L"\uFFFDb"},
        {"\xE3\x81\x82", 2, L"\uFFFD"}, // explicit length cuts a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtils::StringToWstring(c.input.c_str(), c.length), c.expected)
            << testing::PrintToString(c.input);
        EXPECT_EQ(StringUtils::SJisToUTF8Wstring(c.input.c_str(), c.length), c.expected)
            << testing::PrintToString(c.input);
    }
    EXPECT_EQ(StringUtils::StringToWstring("x\0y"s), L"x\0y"s);
}

TEST(StringUtilsConversion, NullPointerGivesEmptyWhateverTheLength)
{
    for (int length : {-1, 0, 5}) {
        EXPECT_EQ(StringUtils::WstringToString(nullptr, length), "");
        EXPECT_EQ(StringUtils::StringToWstring(nullptr, length), L"");
        EXPECT_EQ(StringUtils::SJisToUTF8Wstring(nullptr, length), L"");
    }
    EXPECT_EQ(StringUtils::Utf16LEToWstring(nullptr, 4), L"");
}

TEST(StringUtilsConversion, Utf16LEBytes)
{
    const std::wstring text = L"A\u3042\U0001F600";
    const std::string bytes = "A\0\x42\x30\x3D\xD8\x00\xDE"s;
    EXPECT_EQ(StringUtils::WstringToUtf16LE(text), bytes);
    EXPECT_EQ(StringUtils::Utf16LEToWstring(bytes.data(), bytes.size()), text);

    const struct {
        std::string bytes;
        std::wstring expected;
    } malformed[] = {
        {"\x00\xDC"
         "A\0"s,
         L"\uFFFDA"}, // lone low surrogate
        {"\x3D\xD8"
         "A\0"s,
         L"\uFFFDA"},          // high surrogate without its pair
        {"A\0B"s, L"A\uFFFD"}, // odd trailing byte
        {"", L""},
    };
    for (const auto& c : malformed) {
        EXPECT_EQ(StringUtils::Utf16LEToWstring(c.bytes.data(), c.bytes.size()), c.expected)
            << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(StringUtils::WstringToUtf16LE(std::wstring{wchar_t(0xDFFF)}), "\xFD\xFF");
}

TEST(StringUtilsConversion, EveryScalarValueRoundTrips)
{
    std::wstring all;
    for (wchar_t c = 1; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            all.push_back(c);
        }
    }
    EXPECT_EQ(StringUtils::StringToWstring(StringUtils::WstringToString(all)), all);
    const std::string utf16 = StringUtils::WstringToUtf16LE(all);
    EXPECT_EQ(StringUtils::Utf16LEToWstring(utf16.data(), utf16.size()), all);
}

TEST(StringUtilsConversion, AllocationFailureGivesAnEmptyResultAndAWarning)
{
    const QLTEST::LogCapture log;
    const std::wstring wide(1 << 16, L'\u3042');
    const std::string narrow(1 << 16, 'a');
    const struct {
        std::function<bool()> convertsToEmpty;
        const char* function;
    } cases[] = {
        {[&] { return StringUtils::WstringToString(wide).empty(); }, "QLCOMMON::StringUtils::WstringToString"},
        {[&] { return StringUtils::WstringToString(wide.c_str(), -1).empty(); },
         "QLCOMMON::StringUtils::WstringToString"},
        {[&] { return StringUtils::StringToWstring(narrow).empty(); }, "QLCOMMON::StringUtils::StringToWstring"},
        {[&] { return StringUtils::SJisToUTF8Wstring(narrow.c_str(), -1).empty(); },
         "QLCOMMON::StringUtils::SJisToUTF8Wstring"},
        {[&] { return StringUtils::WstringToUtf16LE(wide).empty(); }, "QLCOMMON::StringUtils::WstringToUtf16LE"},
        {[&] { return StringUtils::Utf16LEToWstring(narrow.data(), narrow.size()).empty(); },
         "QLCOMMON::StringUtils::Utf16LEToWstring"},
    };
    for (const auto& c : cases) {
        bool empty;
        {
            const QLTEST::AllocationFailure failing(1 << 15);
            empty = c.convertsToEmpty();
        }
        EXPECT_TRUE(empty) << c.function;
        const std::string item = "function : \"" + std::string(c.function) + "\"";
        EXPECT_FALSE(log.LinesWith({"level:WARNING", "message : \"std::bad_alloc\"", item}).empty()) << c.function;
    }
}

// When even the report of a failure cannot be built, the conversion still returns
// (empty) instead of reporting the report's own failure over and over.
TEST(StringUtilsConversion, FailureWhileReportingAFailureEndsQuietly)
{
    const QLTEST::LogCapture log;
    const std::string narrow(64, 'a');
    std::wstring result = L"unchanged";
    {
        const QLTEST::AllocationFailure failing(1);
        result = StringUtils::StringToWstring(narrow);
    }
    EXPECT_EQ(result, L"");
}

TEST(StringUtilsSplit, PiecesAreMatchesPlusOne)
{
    const struct {
        std::wstring text;
        std::wstring delimiter;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"a;;b;", L";", {L"a", L"", L"b", L""}},
        {L";", L";", {L"", L""}},
        {L"abc", L";", {L"abc"}},
        {L"a---b", L"--", {L"a", L"-b"}},
        {L";a", L";", {L"", L"a"}},
        {L"proxy1:80 ; proxy2:8080", L" ; ", {L"proxy1:80", L"proxy2:8080"}},
        {L"a;b", L";b;", {L"a;b"}}, // the whole delimiter, not any of its characters
        {L"", L";", {}},
        {L"abc", L"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtils::Split(c.text, c.delimiter), c.expected) << testing::PrintToString(c.text);
    }
}

} // namespace
