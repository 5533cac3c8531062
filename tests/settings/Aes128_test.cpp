#include "win-common/settings/Aes128.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/SettingsCryptoVectors.h"
#include "win-common/settings/CfgKeys.h"
#include "win-common/util/Base64.h"

namespace {

using QLCOMMON::Aes128;

// The stored form of an item: Base64 of the ciphertext with "=" written as "?".
std::string Stored(const std::string& key, const std::string& plain)
{
    std::string ciphertext;
    EXPECT_TRUE(Aes128::Encrypt(key, plain, &ciphertext));
    std::string text = QLCOMMON::Base64::Encode(ciphertext.data(), ciphertext.size());
    for (char& c : text) {
        c = c == '=' ? '?' : c;
    }
    return text;
}

std::string Ciphertext(const char* stored)
{
    std::string text = stored;
    for (char& c : text) {
        c = c == '?' ? '=' : c;
    }
    return QLCOMMON::Base64::Decode(text);
}

TEST(Aes128Test, MatchesIndependentVectorsBothWays)
{
    const std::string key = QLCOMMON::CfgKeys().m_aes_key_text;
    const struct {
        std::string plain;
        const char* stored;
    } cases[] = {
        {"p", QLTEST::kItemShort},
        {"secret-password", QLTEST::kItemPassword},
        {"0123456789abcdef", QLTEST::kItem16Bytes},
        {"пароль-パス", QLTEST::kItemUtf8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stored(key, c.plain), c.stored);
        std::string plain;
        ASSERT_TRUE(Aes128::Decrypt(key, Ciphertext(c.stored), &plain));
        EXPECT_EQ(plain, c.plain);
    }
    EXPECT_EQ(Stored("0123456789ABCDEF", "secret-password"), QLTEST::kItemOtherKey);
}

TEST(Aes128Test, SixteenBytesTakeTwoBlocks)
{
    const std::string stored = Stored(QLCOMMON::CfgKeys().m_aes_key_text, "0123456789abcdef");
    EXPECT_EQ(stored.size(), 44u);
    EXPECT_EQ(stored.back(), '?');
}

TEST(Aes128Test, RefusesWhatItCannotProcess)
{
    const std::string key = QLCOMMON::CfgKeys().m_aes_key_text;
    std::string out = "unchanged";
    EXPECT_FALSE(Aes128::Encrypt(key, "", &out));
    EXPECT_FALSE(Aes128::Decrypt(key, "", &out));
    EXPECT_FALSE(Aes128::Encrypt(key, "x", nullptr));
    EXPECT_FALSE(Aes128::Encrypt("short", "x", &out));
    const std::string ciphertext = Ciphertext(QLTEST::kItemPassword);
    EXPECT_FALSE(Aes128::Decrypt(key, ciphertext.substr(0, 15), &out));
    EXPECT_FALSE(Aes128::Decrypt(key, ciphertext + "x", &out));
    // Under another key the padding check fails (as it does for almost every key).
    EXPECT_FALSE(Aes128::Decrypt("0123456789ABCDEF", ciphertext, &out));
    EXPECT_EQ(out, "unchanged");
}

} // namespace
