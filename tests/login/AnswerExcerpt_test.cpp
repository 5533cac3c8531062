#include "win-common/login/AnswerExcerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace QLCOMMON {
namespace {

struct MaskCase {
    const char* name;
    std::string answer;
    std::string excerpt;
};

class AnswerExcerptMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(AnswerExcerptMaskTest, SecretValuesAreMasked)
{
    EXPECT_EQ(AnswerExcerpt(GetParam().answer), GetParam().excerpt);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerExcerptMaskTest,
    testing::Values(
        MaskCase{"NothingSecret", "not json", "not json"},
        MaskCase{"CutObject", R"({"gatewayUri":"https://gw","token":"abc",)",
                 R"({"gatewayUri":"https://gw","token":"***",)"},
        MaskCase{"UnclosedValue", R"({"token":"abc)", R"({"token":"***")"},
        MaskCase{"MissingComma", R"({"token": "abc" "password":"pw"})", R"({"token": "***" "password":"***"})"},
        MaskCase{"EscapedQuoteInValue", R"({"pass":"a\"b","x":1} junk)", R"({"pass":"***","x":1} junk)"},
        MaskCase{"AnyCaseAndLongerNames", R"({"accessToken":"a","userPassword":"b","PASS":"c"}x)",
                 R"({"accessToken":"***","userPassword":"***","PASS":"***"}x)"},
        MaskCase{"SingleQuotes", "{'token' : 'abc'}", "{'token' : \"***\"}"},
        MaskCase{"BareAndFormEncoded", "token=abc&pass=def; x", "token=\"***\"&pass=\"***\"; x"},
        MaskCase{"NumberAndBlock", R"({"token":12345,"password":{"v":"x"}},)", R"({"token":"***","password":"***"},)"},
        MaskCase{"JsonInsideAText", R"({"data":"{\"token\":\"abc\"}")", R"({"data":"{\"token\":"***"}")"},
        MaskCase{"WordWithoutValue", "token expired", "token expired"},
        MaskCase{"NameAtTheEnd", R"({"token")", R"({"token")"},
        MaskCase{"ColonAtTheEnd", R"({"token":)", R"({"token":"***")"}),
    [](const testing::TestParamInfo<MaskCase>& p) { return std::string(p.param.name); });

TEST(AnswerExcerpt, KeepsAtMostTheHead)
{
    EXPECT_EQ(AnswerExcerpt(std::string(300, 'x')), std::string(kAnswerExcerptBytes, 'x'));
    EXPECT_EQ(AnswerExcerpt(std::string(kAnswerExcerptBytes, 'y')), std::string(kAnswerExcerptBytes, 'y'));
    EXPECT_EQ(AnswerExcerpt(""), "");
}

// The mask is applied before the cut: a value that runs over the end is never
// shown in part.
TEST(AnswerExcerpt, SecretAcrossTheCutIsMaskedWhole)
{
    const std::string head(kAnswerExcerptBytes - 12, 'x');
    const std::string excerpt = AnswerExcerpt(head + R"("token":"abcdefghijklmnopqrstuvwxyz"})");
    EXPECT_EQ(excerpt.size(), kAnswerExcerptBytes);
    EXPECT_EQ(excerpt, head + std::string(R"("token":"***")").substr(0, 12));
    EXPECT_EQ(excerpt.find("abc"), std::string::npos);
}

TEST(AnswerExcerpt, NeverCutsACharacter)
{
    // 255 bytes of "x" and then a three-byte character: it does not fit.
    const std::string answer = std::string(kAnswerExcerptBytes - 1, 'x') + "\xE6\x97\xA5" + "tail";
    EXPECT_EQ(AnswerExcerpt(answer), std::string(kAnswerExcerptBytes - 1, 'x'));
}

} // namespace
} // namespace QLCOMMON
