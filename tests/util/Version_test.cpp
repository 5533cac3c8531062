#include "win-common/util/Version.h"

#include "generated/QLVersion.h"
#include "win-common/error/WinErrors.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using QLCOMMON::Version;

std::array<int32_t, 4> Parts(const Version& v)
{
    const int32_t* p = v.GetParts();
    return {p[0], p[1], p[2], p[3]};
}

Version Parsed(const wchar_t* text)
{
    Version v;
    EXPECT_EQ(v.Parse(text), QLCOMMON::S_OK) << text;
    return v;
}

TEST(Version, InitTakesTheBuildVersion)
{
    Version v;
    EXPECT_EQ(v.Init(), 0u);
    EXPECT_EQ(Parts(v),
              (std::array<int32_t, 4>{QL_VERSION_MAJOR, QL_VERSION_MINOR, QL_VERSION_PATCH, QL_VERSION_BUILD}));
    EXPECT_EQ(v.GetText(), L"" QL_VERSION_TEXT);
}

TEST(Version, ParseAcceptsFourNumbersAndDropsLeadingZeros)
{
    const Version v = Parsed(L"01.02.3.004");
    EXPECT_EQ(Parts(v), (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(v.GetText(), L"1.2.3.4");
    EXPECT_EQ(Parts(Parsed(L"1.2.3.2147483647"))[3], 2147483647);
}

// Each malformed text is parsed over 9.8.7.6: what stays of the old numbers shows
// how far the parse went before it stopped.
TEST(Version, ParseRejectsMalformedTextsStoringOnlyWhatCameBefore)
{
    const struct {
        const wchar_t* text;
        std::array<int32_t, 4> after;
    } cases[] = {
        {L"", {9, 8, 7, 6}},
        {L"1.2.3", {9, 8, 7, 6}},
        {L"1.2.3.4.5", {9, 8, 7, 6}},
        {L"1.", {9, 8, 7, 6}},
        {L"1.2.", {9, 8, 7, 6}},
        {L"1.2.3.4 ", {9, 8, 7, 6}},
        {L"1.-2.3.4", {9, 8, 7, 6}},
        {L"+1.2.3.4", {9, 8, 7, 6}},
        {L"1.2b.3.4", {9, 8, 7, 6}},
        {L"1..3.4", {1, 8, 7, 6}},
        {L".2.3.4", {9, 8, 7, 6}},
        {L"1.2.3.", {1, 2, 3, 6}},
        {L"1.2.3.2147483648", {1, 2, 3, 6}},
        {L"1.99999999999.3.4", {1, 8, 7, 6}},
    };
    for (const auto& c : cases) {
        Version v = Parsed(L"9.8.7.6");
        EXPECT_EQ(v.Parse(c.text), QLCOMMON::E_INVALIDARG) << c.text;
        EXPECT_EQ(Parts(v), c.after) << c.text;
        EXPECT_EQ(v.GetText(), L"9.8.7.6") << c.text;
    }
    Version v;
    EXPECT_EQ(v.Parse(nullptr), QLCOMMON::E_INVALIDARG);
}

TEST(Version, CompareTakesNumbersInOrder)
{
    const struct {
        const wchar_t* left;
        const wchar_t* right;
        int expected;
    } cases[] = {
        {L"1.10.0.0", L"1.9.9.9", 1}, {L"1.9.9.9", L"1.10.0.0", -1},  {L"1.2.3.4", L"01.002.3.0004", 0},
        {L"1.2.3.4", L"1.2.3.5", -1}, {L"2.0.0.0", L"1.99.99.99", 1}, {L"1.2.4.0", L"1.2.3.20000", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parsed(c.left).Compare(Parsed(c.right)), c.expected) << c.left << L" vs " << c.right;
    }
}

TEST(Version, ReleaseKindAndDisplayForms)
{
    const struct {
        const wchar_t* text;
        int32_t type;
        int32_t number;
        const char* shortForm;
        const char* longForm;
    } cases[] = {
        {L"1.2.0.20345", 2, 34, "1.2r34", "1.2.0"},
        {L"3.0.7.10051", 1, 5, "3.0b5", "3.0.7-beta"},
        {L"1.2.3.10340", 1, 34, "1.2b34", "1.2.3-beta"},
        {L"1.2.3.20340", 2, 34, "1.2r34", "1.2.3"},
        {L"1.2.3.5", 0, 0, "1.2x0", "1.2.3"},
        {L"1.2.3.25", 0, 2, "1.2x2", "1.2.3"},
        {L"1.2.3.19999", 1, 99, "1.2b99", "1.2.3-beta"},
        {L"1.2.3.20000", 2, 0, "1.2r0", "1.2.3"},
        {L"1.2.3.29999", 2, 99, "1.2r99", "1.2.3"},
        {L"1.2.3.30000", 0, 0, "1.2x0", "1.2.3"},
        {L"1.2.3.9999", 0, 99, "1.2x99", "1.2.3"},
    };
    for (const auto& c : cases) {
        const Version v = Parsed(c.text);
        EXPECT_EQ(v.GetReleaseType(), c.type) << c.text;
        EXPECT_EQ(v.GetReleaseNumber(), c.number) << c.text;
        EXPECT_EQ(v.ToShortString(), c.shortForm) << c.text;
        EXPECT_EQ(v.ToString(), c.longForm) << c.text;
    }
}

} // namespace
