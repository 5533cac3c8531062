#include "win-common/settings/CfgFormatCipher.h"

#include <algorithm>
#include <climits>

#include "win-common/settings/CipherContext.h"
#include "win-common/util/Base64.h"

namespace QLCOMMON {

namespace {

// Overwrites the whole capacity of a buffer of key material with 0xBC before
// the buffer goes, whichever way the scope is left.
class SafeEraser {
public:
    explicit SafeEraser(std::vector<uint8_t>* bytes) : m_bytes(bytes) {}
    virtual ~SafeEraser()
    {
        m_bytes->resize(m_bytes->capacity());
        volatile uint8_t* data = m_bytes->data();
        for (size_t i = 0; i < m_bytes->size(); ++i) {
            data[i] = 0xBC;
        }
        m_bytes->clear();
    }
    SafeEraser(const SafeEraser&) = delete;
    SafeEraser& operator=(const SafeEraser&) = delete;

private:
    std::vector<uint8_t>* m_bytes;
};

bool Digest(const EVP_MD* type, const uint8_t* data, size_t size, std::vector<uint8_t>* out)
{
    out->assign(EVP_MAX_MD_SIZE, 0);
    unsigned int length = 0;
    if (EVP_Digest(data, size, out->data(), &length, type, nullptr) != 1) {
        return false;
    }
    out->resize(length);
    return true;
}

// Combines `text` into `work` by exclusive or, starting at `offset`.
void Combine(std::vector<uint8_t>* work, size_t offset, const std::string& text)
{
    if (work->size() < offset + text.size()) {
        work->resize(offset + text.size(), 0);
    }
    for (size_t i = 0; i < text.size(); ++i) {
        (*work)[offset + i] ^= static_cast<uint8_t>(text[i]);
    }
}

} // namespace

bool CfgFormatCipher::DeriveKey(const CfgKeys& keys, const uint8_t* salt, std::vector<uint8_t>* key,
                                std::vector<uint8_t>* iv)
{
    const auto& texts = keys.m_legacy_key_texts;
    // Room reserved up front, so that no buffer of key material is ever
    // reallocated and left behind unwiped.
    std::vector<uint8_t> work;
    const SafeEraser eraseWork(&work);
    work.reserve(2UL * EVP_MAX_MD_SIZE + texts[0].size() + texts[1].size() + texts[2].size() + texts[3].size());
    work.assign(texts[0].begin(), texts[0].end());
    work.resize(std::max(texts[0].size(), texts[1].size()), 0);
    Combine(&work, 0, texts[1]);

    std::vector<uint8_t> digest;
    const SafeEraser eraseDigest(&digest);
    digest.reserve(EVP_MAX_MD_SIZE);
    if (!Digest(EVP_sha1(), work.data(), work.size(), &digest)) {
        return false;
    }
    work.insert(work.end(), digest.begin(), digest.end());
    Combine(&work, work.size() >= texts[2].size() ? work.size() - texts[2].size() : 0, texts[2]);
    Combine(&work, 0, texts[3]);

    std::vector<uint8_t> mixed;
    const SafeEraser eraseMixed(&mixed);
    mixed.reserve(EVP_MAX_MD_SIZE + work.size());
    if (!Digest(EVP_sha256(), salt, kSaltSize, &mixed)) {
        return false;
    }
    mixed.insert(mixed.end(), work.begin(), work.end());
    if (!Digest(EVP_sha256(), mixed.data(), mixed.size(), &work)) {
        return false;
    }

    const EVP_CIPHER* cipher = EVP_aes_128_cbc();
    std::vector<uint8_t> derivedKey(static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)));
    std::vector<uint8_t> derivedIv(static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher)));
    const SafeEraser eraseKey(&derivedKey);
    const SafeEraser eraseIv(&derivedIv);
    if (EVP_BytesToKey(cipher, EVP_sha256(), salt, work.data(), static_cast<int>(work.size()), 3, derivedKey.data(),
                       derivedIv.data()) != static_cast<int>(derivedKey.size())) {
        return false;
    }
    key->assign(derivedKey.begin(), derivedKey.end());
    iv->assign(derivedIv.begin(), derivedIv.end());
    return true;
}

bool CfgFormatCipher::Decrypt(const CfgKeys& keys, const uint8_t* ciphertext, size_t size, const EVP_CIPHER* cipher,
                              const uint8_t* salt, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> key;
    std::vector<uint8_t> iv;
    const SafeEraser eraseKey(&key);
    const SafeEraser eraseIv(&iv);
    if (out == nullptr || salt == nullptr || size > INT_MAX / 2 || !DeriveKey(keys, salt, &key, &iv)) {
        return false;
    }
    CipherContext context;
    if (context.get() == nullptr || EVP_CIPHER_CTX_reset(context.get()) != 1 ||
        EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), iv.data()) != 1) {
        return false;
    }
    std::vector<uint8_t> plain(size + static_cast<size_t>(EVP_CIPHER_get_block_size(cipher)));
    int updated = 0;
    if (size > 0 && EVP_DecryptUpdate(context.get(), plain.data(), &updated, ciphertext, static_cast<int>(size)) != 1) {
        return false;
    }
    int finished = 0;
    if (EVP_DecryptFinal_ex(context.get(), plain.data() + updated, &finished) != 1) {
        return false;
    }
    plain.resize(static_cast<size_t>(updated) + static_cast<size_t>(finished));
    *out = std::move(plain);
    return true;
}

std::string CfgFormatCipher::DescramblePassword(const CfgKeys& keys, const std::string& text)
{
    std::string password;
    for (const uint8_t byte : Base64::DecodeBytes(text)) {
        const auto plain = static_cast<char>(byte ^ keys.m_legacy_password_xor);
        if (plain == '\0') {
            break;
        }
        password += plain;
    }
    return password;
}

} // namespace QLCOMMON
