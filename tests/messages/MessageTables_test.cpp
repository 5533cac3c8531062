// The built-in reference-code tables as the registry sees them after the
// start-up merge: lookup, aliasing and refinement by sub-number.
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/ReferenceMessageRow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>

namespace QLCOMMON {
namespace {

class MessageTablesTest : public ::testing::Test {
protected:
    void SetUp() override { ErrorMessage::Merge(); }
};

TEST_F(MessageTablesTest, MergedRegistryHoldsBothTablesWithoutOverlap)
{
    std::set<std::string> registryCodes;
    for (const ReferenceMessageRow& row : kRegistryMessageRows) {
        if (row.code != nullptr) {
            registryCodes.insert(row.code);
        }
    }
    EXPECT_EQ(registryCodes.size(), 9u);
    EXPECT_EQ(ErrorMessage::s_appMessages.size(), 30u);
    for (const auto& [code, entry] : ErrorMessage::s_appMessages) {
        EXPECT_EQ(registryCodes.count(code), 0u) << code;
        ASSERT_EQ(ErrorMessage::s_messages.count(code), 1u) << code;
        EXPECT_EQ(ErrorMessage::s_messages.at(code).sub.size(), entry.sub.size()) << code;
    }
    EXPECT_EQ(ErrorMessage::s_messages.size(), 39u);
}

TEST_F(MessageTablesTest, MergeTwiceChangesNothing)
{
    ErrorMessage::Merge();
    EXPECT_EQ(ErrorMessage::s_messages.size(), 39u);
    EXPECT_EQ(ErrorMessage::s_messages.at("#000-003").sub.size(), 7u);
}

TEST_F(MessageTablesTest, AliasesPointAtTheSharedConstants)
{
    EXPECT_EQ(ErrorMessage::s_messages.at("#006_011-001").aliasCode, RC_011_001);
    EXPECT_EQ(ErrorMessage::s_messages.at("#019_016-004").aliasCode, RC_016_004);
    EXPECT_EQ(ErrorMessage::s_messages.at("#018_022-003").aliasCode, RC_022_003);
    EXPECT_EQ(ErrorMessage::s_messages.at("#029-001").aliasCode, nullptr);
}

struct FindCase {
    const char* code;
    int sub;
    const char* shown; // the code text Find leaves behind
    int id;
    int kind;
};

void PrintTo(const FindCase& c, std::ostream* os)
{
    *os << c.code << " sub " << c.sub;
}

class FindTest : public MessageTablesTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindTest, FindsRowOrRefinementAndTheCodeToShow)
{
    const FindCase& c = GetParam();
    const char* code = c.code;
    const MessageText* text = ErrorMessage::Find(code, c.sub);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(code, c.shown);
    EXPECT_EQ(text->id, c.id);
    EXPECT_EQ(text->kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    ::testing::Values(FindCase{RC_006_011_001, 0, "011-001", 141, 1},   // alias replaces the row's code
                      FindCase{RC_006_011_001, 407, "011-001", 146, 4}, // HTTP status refinement
                      FindCase{RC_006_011_001, 400, "011-001", 0, 0},   // no reference number
                      FindCase{RC_006_011_001, 404, "011-001", 141, 1}, // unknown status: the row's own
                      FindCase{RC_029_001, 0, "029-001", 706, 0},       // no alias: "#" dropped
                      FindCase{RC_029_001, 5, "029-001", 706, 0},       // no sub-table at all
                      FindCase{RC_000_003, -100, "000-003", 191, 0},    // internal number refinement
                      FindCase{RC_000_003, -95, "000-003", 118, 2}, FindCase{RC_000_003, -92, "000-003", 118, 2},
                      FindCase{RC_000_002, 4, "000-002", 43, 6}, // certificate result refinement
                      FindCase{RC_019_016_004, 1, "016-004", 142, 4}, FindCase{RC_019_016_004, 0, "016-004", 141, 1}));

TEST_F(MessageTablesTest, UnknownOrNullCodeFindsNothingAndKeepsTheCode)
{
    const char* code = RC_000_011;
    EXPECT_EQ(ErrorMessage::Find(code, 0), nullptr);
    EXPECT_EQ(code, RC_000_011);

    const char* none = nullptr;
    EXPECT_EQ(ErrorMessage::Find(none, 0), nullptr);
}

TEST_F(MessageTablesTest, FindLooksUpByTextSoACopyOfTheCodeFindsTheRow)
{
    char copy[16];
    std::strcpy(copy, "#029-004");
    const char* code = copy;
    const MessageText* text = ErrorMessage::Find(code, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->id, 709);
}

TEST_F(MessageTablesTest, TextsKeepTheirExactForm)
{
    const MessageEntry& row = ErrorMessage::s_messages.at("#006_011-001");
    // Technical texts are never formatted: the placeholder stays.
    EXPECT_EQ(row.text.detail[0], L"Error with a response code value is (HTTP status %d).");
    EXPECT_EQ(row.sub.at(400).message[0], L"");
    EXPECT_EQ(row.sub.at(401).message[1], L"");
    EXPECT_EQ(row.sub.at(500).detail[0], L"");
    EXPECT_EQ(row.sub.at(500).message[1], L"内部で致命的なエラーが発生しました。");
    EXPECT_EQ(row.sub.at(503).detail[1], L"");

    // Full-width brackets and the typo "staus" are the shipped text.
    EXPECT_EQ(ErrorMessage::s_messages.at("#010-001").text.detail[0],
              L"Failed to send the staus of the connect from ql-agent to ql-agent-gui or parameter "
              L"［connect_status］ does not right.");
    EXPECT_EQ(ErrorMessage::s_messages.at("#029-003").text.message[0], L"Error that named ppipe cannot open.");
    EXPECT_EQ(ErrorMessage::s_messages.at("#000-003").sub.at(-95).message[0].find(L'%'), std::wstring::npos);
    EXPECT_NE(ErrorMessage::s_messages.at("#000-003").text.message[0].find(L"[%s]"), std::wstring::npos);

    // A user text "as technical" equals the technical text in both languages.
    const MessageText& t = ErrorMessage::s_messages.at("#000-001").text;
    EXPECT_EQ(t.message[0], t.detail[0]);
    EXPECT_EQ(t.message[1], t.detail[1]);
    EXPECT_EQ(t.detail[1], L"メモリーの確保に失敗しました。");
}

} // namespace
} // namespace QLCOMMON
