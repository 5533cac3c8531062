#pragma once
// The key texts of the settings file's encryption: the key of the encrypted
// items and the constants of the legacy block and legacy passwords. They start
// as the built-in defaults of the build; a key file beside the settings file
// (root-only, mode 0600) replaces any of them at run time.
//
// Key file syntax is that of the settings file, one key per line:
//   SettingsAesKeyText = <16 bytes>
//   LegacyPasswordXor = <0 to 255>
//   LegacyKeyText1 = <37 bytes>   (LegacyKeyText2: 28, LegacyKeyText3: 23, LegacyKeyText4: 43)
//   UpdateSignerSha256 = <64 hex digits>   (SHA-256 of the installers' signer certificate)
// Texts cannot hold "#", ";", or blanks or tabs at either end.

#include <array>
#include <cstdint>
#include <string>

namespace QLCOMMON {

class CfgKeys {
public:
    static constexpr size_t kAesKeySize = 16;
    static constexpr std::array<size_t, 4> kLegacyKeyTextSizes{37, 28, 23, 43};
    static constexpr size_t kSignerDigestSize = 32;
    using SignerDigest = std::array<uint8_t, kSignerDigestSize>;

    // 64 hex digits (either case) into digest; false, digest unchanged, for any other text.
    static bool ParseSignerDigest(const std::string& text, SignerDigest* digest);

    CfgKeys();

    // Applies the key file at `path` when one exists (true, also when there is
    // none). False when a file is there but is not a regular file owned by
    // root or by this process's user with no access for group and others, or
    // is malformed; `problem` then says why (never a key) and nothing changes.
    bool Load(const std::string& path, std::string* problem);

    std::string m_aes_key_text;
    uint8_t m_legacy_password_xor;
    std::array<std::string, 4> m_legacy_key_texts;
    // The only certificate whose signature makes a downloaded installer run.
    SignerDigest m_update_signer_sha256{};
};

} // namespace QLCOMMON
