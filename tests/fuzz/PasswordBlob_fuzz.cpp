// Feeds arbitrary bytes as the gateway's password-change text (Base64 of salt,
// IV, ciphertext and tag), decrypted with the current password under the
// service's sizes. Only the key derivation's iteration count is cut to one, so
// that the fuzzer tries inputs rather than hashes; the seeds are made with it.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/support/FuzzScratch.h"
#include "win-common/settings/AesGcm.h"

namespace {

constexpr QLCOMMON::AesGcm kCipher{32, 12, 16, 1};
const std::string kPassword = "current-password";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLFUZZ::FuzzScratch::StartLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string password = "unchanged";
    if (kCipher.Decrypt(text, kPassword, &password)) {
        // At least the salt, IV and tag, four Base64 characters to three bytes.
        if (password.empty() || (password.size() + 60) * 4 > text.size() * 3) {
            std::abort();
        }
    } else if (password != "unchanged") {
        std::abort();
    }
    return 0;
}
