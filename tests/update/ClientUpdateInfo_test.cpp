#include "win-common/update/ClientUpdateInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/LogHookRecorder.h"
#include "win-common/update/DescriptionExcerpt.h"

namespace {

using QLCOMMON::ClientUpdateInfo;
using QLCOMMON::ClientUpdateInfoItem;
using QLCOMMON::LOG_ERROR;

TEST(ClientUpdateInfoTest, EveryEntryOfEveryApplicationIsReadWithItsOptionalOption)
{
    ClientUpdateInfo info;
    ASSERT_EQ(info.Parse(R"({"tv-agent": {"linux-x86_64": {"uri": "https://h/a.run", "ver": "1.2.3.4",
                                                          "option": "--quiet", "size": 7},
                                          "desktop": {"uri": "https://h/a.exe", "ver": "1.2.3.5"}},
                             "viewer": {}})"),
              0);
    std::vector<ClientUpdateInfoItem> items = info.GetItems();
    ASSERT_EQ(items.size(), 2u);
    // The platforms of one application are visited in name order.
    EXPECT_EQ(items[0].application, L"tv-agent");
    EXPECT_EQ(items[0].platform, L"desktop");
    EXPECT_EQ(items[0].uri, L"https://h/a.exe");
    EXPECT_EQ(items[0].ver, L"1.2.3.5");
    EXPECT_EQ(items[0].option, L"");
    EXPECT_EQ(items[1].platform, L"linux-x86_64");
    EXPECT_EQ(items[1].option, L"--quiet");
    EXPECT_FALSE(items[1].IsEmpty());
}

TEST(ClientUpdateInfoTest, MalformedDescriptionsAreRefusedWithTheirCodeAndLogged)
{
    struct Case {
        const char* text;
        int32_t result;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"", ClientUpdateInfo::kNotAnObject, L"Invalid json string"},
        {"not json", ClientUpdateInfo::kNotAnObject, L"Invalid json string"},
        {R"([{"tv-agent": {}}])", ClientUpdateInfo::kNotAnObject, L"Invalid json string"},
        {R"({"tv-agent": 3})", ClientUpdateInfo::kNotAnObject, L"Invalid json string"},
        {R"({"tv-agent": {"desktop": "https://h/a.exe"}})", ClientUpdateInfo::kNotAnObject, L"Invalid json string"},
        {R"({"tv-agent": {"desktop": {"ver": "1.0.0.1"}}})", ClientUpdateInfo::kEntryIncomplete,
         L"Invalid json string \"uri\"not found."},
        {R"({"tv-agent": {"desktop": {"uri": 5, "ver": "1.0.0.1"}}})", ClientUpdateInfo::kEntryIncomplete,
         L"Invalid json string \"uri\"not found."},
        {R"({"tv-agent": {"desktop": {"uri": "https://h/a.exe"}}})", ClientUpdateInfo::kEntryIncomplete,
         L"Invalid json string \"ver\"not found."},
        {R"({"tv-agent": {"desktop": {"uri": "https://h/a.exe", "ver": null}}})", ClientUpdateInfo::kEntryIncomplete,
         L"Invalid json string \"ver\"not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QLTEST::LogHookRecorder log;
        ClientUpdateInfo info;
        EXPECT_EQ(info.Parse(c.text), c.result);
        const auto lines = log.LinesWith(LOG_ERROR, c.line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(L"json : "), std::wstring::npos);
    }
}

TEST(ClientUpdateInfoTest, EntriesBeforeABadOneStayListed)
{
    ClientUpdateInfo info;
    EXPECT_EQ(info.Parse(R"({"tv-agent": {"a": {"uri": "u", "ver": "1.0.0.1"}, "b": {"uri": "u"}}})"),
              ClientUpdateInfo::kEntryIncomplete);
    ASSERT_EQ(info.GetItems().size(), 1u);
    EXPECT_EQ(info.GetItems()[0].platform, L"a");
}

TEST(DescriptionExcerptTest, KeepsTheHeadWithControlCharactersEscapedAndNoCharacterCut)
{
    EXPECT_EQ(QLCOMMON::DescriptionExcerpt("a\tb\r\n\x7f\x01z"), "a\\x09b\\x0d\\x0a\\x7f\\x01z");
    const std::string ascii(10000, 'x');
    EXPECT_EQ(QLCOMMON::DescriptionExcerpt(ascii), std::string(QLCOMMON::kDescriptionExcerptBytes, 'x'));
    // A three-byte character that straddles the limit is left out whole.
    const std::string straddling = std::string(QLCOMMON::kDescriptionExcerptBytes - 1, 'x') + "\xe3\x81\x82" + "tail";
    EXPECT_EQ(QLCOMMON::DescriptionExcerpt(straddling), std::string(QLCOMMON::kDescriptionExcerptBytes - 1, 'x'));
    const std::string fitting = std::string(QLCOMMON::kDescriptionExcerptBytes - 3, 'x') + "\xe3\x81\x82" + "tail";
    EXPECT_EQ(QLCOMMON::DescriptionExcerpt(fitting), fitting.substr(0, QLCOMMON::kDescriptionExcerptBytes));
}

} // namespace
