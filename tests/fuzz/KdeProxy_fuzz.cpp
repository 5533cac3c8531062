// Feeds arbitrary bytes as the user's kioslaverc and imports what it gives, as
// the Advanced Settings dialog does: a manual proxy's server text never holds
// more than the file did, and the import either throws its one code or gives
// 0 or 2.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fuzz/support/FuzzScratch.h"
#include "tray/KdeProxySource.h"
#include "tray/ReadInternetOptionsProxy.h"
#include "win-common/error/Exception.h"
#include "win-common/messages/ReferenceCodes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLFUZZ::FuzzScratch::StartLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string file = QLFUZZ::FuzzScratch::Folder() + "kioslaverc";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const QLAGENTGUI::KdeProxySource source(file);
    const std::optional<QLAGENTGUI::InternetProxyValues> values = source.Read();
    if (values && values->proxyServer && values->proxyServer->size() > size) {
        std::abort();
    }
    QLAGENTGUI::InternetProxySettings out;
    try {
        const int result = QLAGENTGUI::ReadInternetOptionsProxy("", out, source);
        if (result != 0 && result != 2) {
            std::abort();
        }
    } catch (const QLCOMMON::Exception& failure) {
        if (!failure.IsCode(QLCOMMON::RC_004_001) || values) {
            std::abort();
        }
    }
    return 0;
}
