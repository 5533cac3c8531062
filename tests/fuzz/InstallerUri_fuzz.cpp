// Feeds arbitrary bytes as the "uri" of an update entry. A name that passes
// as a plain file name must stay inside the folder it is joined to: no slash,
// no leading dot (so neither "." nor ".."), nothing but the allowed bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "win-common/update/InstallerUri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string uri(reinterpret_cast<const char*>(data), size);
    const bool valid = QLCOMMON::InstallerUri::IsValid(uri);
    const std::string name = QLCOMMON::InstallerUri::LastSegment(uri);
    if (QLCOMMON::InstallerUri::IsPlainFileName(name)) {
        if (name.empty() || name[0] == '.' || name.size() > 255 ||
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-") !=
                std::string::npos) {
            std::abort();
        }
    }
    if (valid && uri.find_first_of(" \t\r\n") != std::string::npos) {
        std::abort();
    }
    return 0;
}
