#include "win-common/settings/CfgKeys.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using QLCOMMON::CfgKeys;

class CfgKeysTest : public ::testing::Test {
protected:
    std::string Path() const { return (m_dir.Path() / "tvcln.key").string(); }

    void Write(const std::string& text, mode_t mode = 0600)
    {
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(chmod(Path().c_str(), mode), 0);
    }

    CfgKeys m_keys;
    std::string m_problem;

private:
    QLTEST::TempDir m_dir;
};

TEST_F(CfgKeysTest, BuiltInDefaultsWithoutAKeyFile)
{
    EXPECT_EQ(m_keys.m_aes_key_text, "pqhzrtwxbvnyklsd");
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_keys.m_legacy_key_texts[i].size(), CfgKeys::kLegacyKeyTextSizes[i]);
    }
    EXPECT_TRUE(m_keys.Load(Path(), &m_problem));
    EXPECT_EQ(m_keys.m_aes_key_text, "pqhzrtwxbvnyklsd");
    // The build's default pin matches no certificate.
    EXPECT_EQ(m_keys.m_update_signer_sha256, CfgKeys::SignerDigest{});
}

TEST_F(CfgKeysTest, KeyFileReplacesWhatItNames)
{
    const std::string legacy2(28, 'k');
    Write("# deployment keys\r\nSettingsAesKeyText = 0123456789ABCDEF\r\nLegacyPasswordXor = 7\r\n"
          "LegacyKeyText2 = " +
          legacy2 + "\nUpdateSignerSha256 = 00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100\n");
    const std::string legacy1 = m_keys.m_legacy_key_texts[0];
    ASSERT_TRUE(m_keys.Load(Path(), &m_problem)) << m_problem;
    EXPECT_EQ(m_keys.m_aes_key_text, "0123456789ABCDEF");
    EXPECT_EQ(m_keys.m_legacy_password_xor, 7);
    EXPECT_EQ(m_keys.m_legacy_key_texts[0], legacy1);
    EXPECT_EQ(m_keys.m_legacy_key_texts[1], legacy2);
    const CfgKeys::SignerDigest pinned{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
                                       0xbb, 0xcc, 0xdd, 0xee, 0xff, 0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa,
                                       0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    EXPECT_EQ(m_keys.m_update_signer_sha256, pinned);
}

TEST_F(CfgKeysTest, RefusesAnUnsafeOrMalformedKeyFileWithoutNamingTheKey)
{
    const std::string key = "SettingsAesKeyText = 0123456789ABCDEF\n";
    const struct {
        std::string text;
        mode_t mode;
    } cases[] = {
        {key, 0640},
        {key, 0604},
        {"SettingsAesKeyText = 0123456789ABCDE\n", 0600},
        {key + key, 0600},
        {"SettingsAESKeyText = 0123456789ABCDEF\n", 0600},
        {"LegacyPasswordXor = 256\n", 0600},
        {"LegacyPasswordXor = -1\n", 0600},
        {"LegacyKeyText3 = short\n", 0600},
        {key + "UpdateSignerSha256 = " + std::string(63, 'a') + "\n", 0600},
        {key + "UpdateSignerSha256 = " + std::string(65, 'a') + "\n", 0600},
        {key + "UpdateSignerSha256 = " + std::string(62, 'a') + "0g\n", 0600},
        {key + "UpdateSignerSha256 = 0x" + std::string(62, 'a') + "\n", 0600},
    };
    for (const auto& c : cases) {
        Write(c.text, c.mode);
        CfgKeys keys;
        EXPECT_FALSE(keys.Load(Path(), &m_problem)) << c.text;
        EXPECT_EQ(m_problem.find("0123456789ABCD"), std::string::npos);
        EXPECT_EQ(keys.m_aes_key_text, "pqhzrtwxbvnyklsd");
        EXPECT_EQ(keys.m_update_signer_sha256, CfgKeys::SignerDigest{});
    }
}

TEST_F(CfgKeysTest, RefusesAKeyFileOfAnotherUser)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file away needs root";
    }
    Write("SettingsAesKeyText = 0123456789ABCDEF\n");
    ASSERT_EQ(chown(Path().c_str(), 1234, 1234), 0);
    EXPECT_FALSE(m_keys.Load(Path(), &m_problem));
    EXPECT_EQ(m_keys.m_aes_key_text, "pqhzrtwxbvnyklsd");
}

TEST_F(CfgKeysTest, RefusesAKeyFileReachedThroughALink)
{
    const std::string real = Path() + ".real";
    std::ofstream(real) << "SettingsAesKeyText = 0123456789ABCDEF\n";
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    std::filesystem::create_symlink(real, Path());
    EXPECT_FALSE(m_keys.Load(Path(), &m_problem));
}

} // namespace
