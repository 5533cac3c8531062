#include "win-common/settings/CfgFormatCipher.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/SettingsCryptoVectors.h"
#include "win-common/util/Base64.h"

namespace {

using QLCOMMON::CfgFormatCipher;

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

class CfgFormatCipherTest : public ::testing::Test {
protected:
    const QLCOMMON::CfgKeys m_keys;
    const std::vector<uint8_t> m_block = QLCOMMON::Base64::DecodeBytes(QLTEST::kLegacyBlock);
};

TEST_F(CfgFormatCipherTest, DerivesTheIndependentKeyAndIv)
{
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> key;
    std::vector<uint8_t> iv;
    ASSERT_TRUE(CfgFormatCipher::DeriveKey(m_keys, salt, &key, &iv));
    EXPECT_EQ(Hex(key), QLTEST::kLegacyKeyHex);
    EXPECT_EQ(Hex(iv), QLTEST::kLegacyIvHex);
}

TEST_F(CfgFormatCipherTest, DecryptsABlockWrittenByAnIndependentTool)
{
    ASSERT_GT(m_block.size(), 8u);
    std::vector<uint8_t> plain;
    ASSERT_TRUE(CfgFormatCipher::Decrypt(m_keys, m_block.data() + 8, m_block.size() - 8, EVP_aes_128_cbc(),
                                         m_block.data(), &plain));
    const std::string text(plain.begin(), plain.end());
    EXPECT_EQ(text.rfind("Name = legacy-user\r\n", 0), 0u);
    EXPECT_NE(text.find(std::string("LogLevel = 3\n") + '\0' + "ignored"), std::string::npos);
}

TEST_F(CfgFormatCipherTest, FailsOnDamageOrOtherKeyTexts)
{
    std::vector<uint8_t> plain;
    std::vector<uint8_t> damaged = m_block;
    damaged.back() ^= 1;
    EXPECT_FALSE(CfgFormatCipher::Decrypt(m_keys, damaged.data() + 8, damaged.size() - 8, EVP_aes_128_cbc(),
                                          damaged.data(), &plain));
    EXPECT_FALSE(CfgFormatCipher::Decrypt(m_keys, m_block.data() + 8, m_block.size() - 9, EVP_aes_128_cbc(),
                                          m_block.data(), &plain));
    QLCOMMON::CfgKeys other;
    other.m_legacy_key_texts[3][0] ^= 1;
    EXPECT_FALSE(CfgFormatCipher::Decrypt(other, m_block.data() + 8, m_block.size() - 8, EVP_aes_128_cbc(),
                                          m_block.data(), &plain));
    EXPECT_TRUE(plain.empty());
}

TEST_F(CfgFormatCipherTest, DescramblesLegacyPasswords)
{
    EXPECT_EQ(CfgFormatCipher::DescramblePassword(m_keys, QLTEST::kLegacyPasswordForm), "old-secret");
    EXPECT_EQ(CfgFormatCipher::DescramblePassword(m_keys, "not base64"), "");
    // A byte equal to the constant ends the password.
    const uint8_t bytes[] = {'a' ^ 90, 90, 'b' ^ 90};
    EXPECT_EQ(CfgFormatCipher::DescramblePassword(m_keys, QLCOMMON::Base64::Encode(bytes, sizeof bytes)), "a");
}

} // namespace
