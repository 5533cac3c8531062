// Feeds arbitrary bytes as the detached signature of a downloaded installer,
// as whoever serves "<installer>.p7s" could give them. The pinned signer is no
// certificate at all (all zero digest), so nothing may ever be accepted, and a
// refusal must leave no OpenSSL error behind on the thread.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <openssl/bio.h>
#include <openssl/err.h>

#include "win-common/error/WinErrors.h"
#include "win-common/update/DetachedSignature.h"

namespace {

constexpr char kInstaller[] = "#!/bin/sh\necho installing\n";

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string signature(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<BIO, BioFree> content(BIO_new_mem_buf(kInstaller, sizeof kInstaller - 1));
    if (!content) {
        return 0;
    }
    const uint8_t pin[32] = {};
    const int32_t result = QLCOMMON::DetachedSignature::Verify(content.get(), signature, pin, sizeof pin);
    if (result >= 0 || ERR_peek_error() != 0) {
        std::abort();
    }
    return 0;
}
