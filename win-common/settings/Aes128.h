#pragma once
// Encryption of single settings items (the password items of the settings
// file): AES-128-ECB with PKCS#7 padding under a 16-byte key text.

#include <string>

namespace QLCOMMON {

class Aes128 {
public:
    // False for an empty input, a null output or a key that is not 16 bytes;
    // on true `out` holds the ciphertext bytes.
    static bool Encrypt(const std::string& keyText, const std::string& plaintext, std::string* out);

    // False as above and when the ciphertext is not whole blocks with valid
    // padding; on true `out` holds the plaintext.
    static bool Decrypt(const std::string& keyText, const std::string& ciphertext, std::string* out);
};

} // namespace QLCOMMON
