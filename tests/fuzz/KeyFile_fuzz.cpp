// Feeds arbitrary bytes as the key file beside the settings file: every input
// is written to a file of the process's own (mode 0600) and read by the key
// reader, which either takes keys of exactly the right form or changes nothing.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fuzz/support/FuzzScratch.h"
#include "win-common/settings/CfgKeys.h"

namespace {

using QLCOMMON::CfgKeys;

bool SameKeys(const CfgKeys& a, const CfgKeys& b)
{
    return a.m_aes_key_text == b.m_aes_key_text && a.m_legacy_password_xor == b.m_legacy_password_xor &&
           a.m_legacy_key_texts == b.m_legacy_key_texts && a.m_update_signer_sha256 == b.m_update_signer_sha256;
}

bool KeysOfTheirSizes(const CfgKeys& keys)
{
    if (keys.m_aes_key_text.size() != CfgKeys::kAesKeySize) {
        return false;
    }
    for (std::size_t i = 0; i < CfgKeys::kLegacyKeyTextSizes.size(); ++i) {
        if (keys.m_legacy_key_texts[i].size() != CfgKeys::kLegacyKeyTextSizes[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLFUZZ::FuzzScratch::StartLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string path = QLFUZZ::FuzzScratch::Folder() + "fuzz.key";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (::chmod(path.c_str(), 0600) != 0) {
        std::abort();
    }
    const CfgKeys before;
    CfgKeys keys;
    std::string problem;
    if (keys.Load(path, &problem)) {
        if (!problem.empty() || !KeysOfTheirSizes(keys)) {
            std::abort();
        }
    } else if (problem.empty() || !SameKeys(keys, before)) {
        // A refused file says why and leaves every key as it was.
        std::abort();
    }
    return 0;
}
