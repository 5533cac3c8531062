#pragma once
// Decryption of a new password sent by the gateway: Base64 of salt, IV,
// ciphertext and tag; AES-256-GCM under a key derived by PBKDF2-HMAC-SHA256
// from the current password.

#include <cstdint>
#include <string>

namespace QLCOMMON {

class AesGcm {
public:
    int32_t saltSize;   // bytes
    int32_t ivSize;     // bytes
    int32_t tagSize;    // bytes
    int32_t iterations; // PBKDF2 iterations

    // On true `out` holds the new password; on false it is unchanged. False
    // for an empty text or password, a text that is not Base64 or too short,
    // a wrong tag, and a plaintext that is empty (an account never gets an
    // empty password).
    bool Decrypt(const std::string& text, const std::string& password, std::string* out) const;

private:
    bool Run(const std::string& text, const std::string& password, std::string* out) const;
};

} // namespace QLCOMMON
