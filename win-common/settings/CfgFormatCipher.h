#pragma once
// Decryption of the legacy encrypted block of the settings file and of the
// legacy password form. The block's key and IV are derived at run time from
// its salt and the four legacy key texts; every buffer of key material is
// wiped before its memory is released, on every path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "win-common/settings/CfgKeys.h"

namespace QLCOMMON {

class CfgFormatCipher {
public:
    virtual ~CfgFormatCipher() = default;

    static constexpr size_t kSaltSize = 8;

    // The 16-byte key and 16-byte IV of the block whose 8-byte salt is given.
    static bool DeriveKey(const CfgKeys& keys, const uint8_t* salt, std::vector<uint8_t>* key,
                          std::vector<uint8_t>* iv);

    // Decrypts `size` bytes at `ciphertext` with `cipher` under the key and IV
    // derived from `salt`; on true `out` holds exactly the plaintext.
    static bool Decrypt(const CfgKeys& keys, const uint8_t* ciphertext, size_t size, const EVP_CIPHER* cipher,
                        const uint8_t* salt, std::vector<uint8_t>* out);

    // The password held in the legacy form: Base64 of bytes combined with the
    // legacy byte by exclusive or, ending at the first byte that becomes zero.
    // Empty when the text does not decode.
    static std::string DescramblePassword(const CfgKeys& keys, const std::string& text);
};

} // namespace QLCOMMON
