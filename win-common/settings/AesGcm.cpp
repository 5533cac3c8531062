#include "win-common/settings/AesGcm.h"

#include <climits>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "win-common/log/Logger.h"
#include "win-common/settings/CipherContext.h"
#include "win-common/util/Base64.h"

namespace QLCOMMON {

namespace {

constexpr int kKeySize = 32;

// Wipes the derived key however the decryption ends.
class KeyBuffer {
public:
    ~KeyBuffer() { OPENSSL_cleanse(bytes, sizeof bytes); }
    unsigned char bytes[kKeySize] = {};
};

} // namespace

bool AesGcm::Decrypt(const std::string& text, const std::string& password, std::string* out) const
{
    try {
        return Run(text, password, out);
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::AesGcm::Decrypt"));
        return false;
    }
}

bool AesGcm::Run(const std::string& text, const std::string& password, std::string* out) const
{
    if (text.empty() || password.empty() || out == nullptr || saltSize < 0 || ivSize <= 0 || tagSize <= 0 ||
        iterations <= 0 || password.size() > INT_MAX) {
        return false;
    }
    const std::string decoded = Base64::Decode(text);
    const size_t overhead = static_cast<size_t>(saltSize) + static_cast<size_t>(ivSize) + static_cast<size_t>(tagSize);
    if (decoded.size() < overhead || decoded.size() > INT_MAX) {
        return false;
    }
    const auto* salt = reinterpret_cast<const unsigned char*>(decoded.data());
    const unsigned char* iv = salt + saltSize;
    const unsigned char* ciphertext = iv + ivSize;
    const int ciphertextSize = static_cast<int>(decoded.size() - overhead);
    const unsigned char* tag = ciphertext + ciphertextSize;

    KeyBuffer key;
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, saltSize, iterations, EVP_sha256(),
                          kKeySize, key.bytes) != 1) {
        return false;
    }
    CipherContext context;
    if (context.get() == nullptr ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, ivSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes, iv) != 1) {
        return false;
    }
    std::string plain(decoded.size(), '\0');
    int produced = 0;
    if (ciphertextSize > 0 && EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()),
                                                &produced, ciphertext, ciphertextSize) != 1) {
        return false;
    }
    std::vector<unsigned char> expectedTag(tag, tag + tagSize);
    int finished = 0;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, expectedTag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + produced, &finished) != 1) {
        return false;
    }
    plain.resize(static_cast<size_t>(produced) + static_cast<size_t>(finished));
    if (plain.empty()) {
        return false;
    }
    *out = std::move(plain);
    return true;
}

} // namespace QLCOMMON
