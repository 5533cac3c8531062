// Feeds arbitrary bytes as the text of xrdp.ini: the port read from it is a
// TCP port, and unless it is xrdp's default it is written in the text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/XrdpConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string ini(reinterpret_cast<const char*>(data), size);
    const std::optional<uint16_t> port = QLPLATFORM::XrdpConfig::ListenPortIn(ini);
    if (!port) {
        return 0;
    }
    if (*port == 0 || (*port != 3389 && ini.find(std::to_string(*port)) == std::string::npos)) {
        std::abort();
    }
    return 0;
}
