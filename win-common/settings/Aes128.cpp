#include "win-common/settings/Aes128.h"

#include "win-common/log/Logger.h"
#include "win-common/settings/CipherContext.h"

namespace QLCOMMON {

namespace {

constexpr size_t kKeySize = 16;

bool RunCipher(bool encrypt, const std::string& keyText, const std::string& input, std::string* out)
{
    if (input.empty() || out == nullptr || keyText.size() != kKeySize || input.size() > (1u << 30)) {
        return false;
    }
    CipherContext context;
    if (context.get() == nullptr ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr,
                          reinterpret_cast<const unsigned char*>(keyText.data()), nullptr, encrypt ? 1 : 0) != 1) {
        return false;
    }
    // Room for the input and one block of padding.
    std::string work((input.size() & ~size_t{15}) + 16, '\0');
    auto* buffer = reinterpret_cast<unsigned char*>(work.data());
    int updated = 0;
    if (EVP_CipherUpdate(context.get(), buffer, &updated, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1) {
        return false;
    }
    int finished = 0;
    if (EVP_CipherFinal_ex(context.get(), buffer + updated, &finished) != 1) {
        return false;
    }
    work.resize(static_cast<size_t>(updated) + static_cast<size_t>(finished));
    *out = std::move(work);
    return true;
}

bool Run(bool encrypt, const std::string& keyText, const std::string& input, std::string* out)
{
    try {
        return RunCipher(encrypt, keyText, input, out);
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction(encrypt ? "QLCOMMON::Aes128::Encrypt"
                                                                                 : "QLCOMMON::Aes128::Decrypt"));
        return false;
    }
}

} // namespace

bool Aes128::Encrypt(const std::string& keyText, const std::string& plaintext, std::string* out)
{
    return Run(true, keyText, plaintext, out);
}

bool Aes128::Decrypt(const std::string& keyText, const std::string& ciphertext, std::string* out)
{
    return Run(false, keyText, ciphertext, out);
}

} // namespace QLCOMMON
