#include "win-common/util/Base64.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using QLCOMMON::Base64;

TEST(Base64Test, EncodesStandardPaddedText)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"A", "QQ=="},
        {"AB", "QUI="},
        {"ABC", "QUJD"},
        {std::string("\xfb\xff\x00", 3), "+/8A"},
        {std::string(100, 'x'), std::string(132, '\0')},
    };
    for (const auto& c : cases) {
        const std::string text = Base64::Encode(c.bytes.data(), c.bytes.size());
        if (c.text[0] != '\0') {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(text.find('\n'), std::string::npos); // no line breaks, however long
        EXPECT_EQ(Base64::Decode(text), c.bytes);
    }
    EXPECT_EQ(Base64::Encode(nullptr, 4), "");
    EXPECT_EQ(Base64::Encode("x", 0), "");
}

TEST(Base64Test, DecodeRefusesWhatIsNotBase64)
{
    for (const char* text : {"", "QQ", "QQ=", "Q===", "QQ=A", "QQ==QUJD", "QU D", "QUJD\n", "QU*D", "=QUJ"}) {
        EXPECT_EQ(Base64::Decode(text), "") << text;
    }
}

TEST(Base64Test, LegacyDecoderKeepsItsOwnSizeRules)
{
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"QQ==", {0x41}},
        {"QUJD", {'A', 'B', 'C'}},
        {"Q===", {}},
        {"QUJ", {}},
        {"QU D", {}},
        {"QUJD\n", {}},
        {"", {}},
        // Decoding stops at the first group with "=", the size stays that of the text.
        {"QQ==QUJD", {0x41, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::DecodeBytes(c.text), c.bytes) << c.text;
    }
}

} // namespace
