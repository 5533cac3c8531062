#include "win-common/settings/AesGcm.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/SettingsCryptoVectors.h"
#include "win-common/util/Base64.h"

namespace {

// The parameters of the password change.
constexpr QLCOMMON::AesGcm kChange{32, 12, 16, 40000};

TEST(AesGcmTest, DecryptsANewPasswordSealedByAnIndependentTool)
{
    std::string out;
    ASSERT_TRUE(kChange.Decrypt(QLTEST::kChangeToNew, "old-secret", &out));
    EXPECT_EQ(out, "new-secret-ü");
}

TEST(AesGcmTest, AnyDamagedByteOrOtherPasswordFailsAndLeavesTheOutput)
{
    const std::string sealed = QLCOMMON::Base64::Decode(QLTEST::kChangeToNew);
    std::string out = "unchanged";
    // One byte in each of salt, IV, ciphertext and tag.
    for (const size_t at : {size_t{0}, size_t{31}, size_t{32}, size_t{43}, size_t{44}, sealed.size() - 17,
                            sealed.size() - 16, sealed.size() - 1}) {
        std::string damaged = sealed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        EXPECT_FALSE(kChange.Decrypt(QLCOMMON::Base64::Encode(damaged.data(), damaged.size()), "old-secret", &out))
            << at;
    }
    EXPECT_FALSE(kChange.Decrypt(QLTEST::kChangeToNew, "old-secreT", &out));
    EXPECT_EQ(out, "unchanged");
}

TEST(AesGcmTest, RefusesInputThatCannotBeANewPassword)
{
    std::string out = "unchanged";
    EXPECT_FALSE(kChange.Decrypt("", "old-secret", &out));
    EXPECT_FALSE(kChange.Decrypt(QLTEST::kChangeToNew, "", &out));
    EXPECT_FALSE(kChange.Decrypt(QLTEST::kChangeToNew, "old-secret", nullptr));
    EXPECT_FALSE(kChange.Decrypt("not Base64 at all!", "old-secret", &out));
    // 59 decoded bytes: less than salt, IV and tag together.
    const std::string shortText(59, 'x');
    EXPECT_FALSE(kChange.Decrypt(QLCOMMON::Base64::Encode(shortText.data(), shortText.size()), "old-secret", &out));
    // Sealed correctly, but an account never gets an empty password.
    EXPECT_FALSE(kChange.Decrypt(QLTEST::kChangeToEmpty, "old-secret", &out));
    EXPECT_EQ(out, "unchanged");
}

} // namespace
