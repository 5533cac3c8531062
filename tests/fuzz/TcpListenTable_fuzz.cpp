// Feeds arbitrary bytes as a /proc/net/tcp or tcp6 table: the first two bytes
// are the port asked about, the rest the table. A table said to list a
// listener holds the port in the kernel's four hex digits and a listening
// state.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/TcpListenTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const auto port = static_cast<uint16_t>((data[0] << 8) | data[1]);
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::istringstream table(text);
    if (!QLPLATFORM::TcpListenTable::TableListens(table, port)) {
        return 0;
    }
    // Upper case, every blank a space: the fields as the reader splits them.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::isspace(c) ? ' ' : static_cast<char>(std::toupper(c)); });
    char hexPort[8];
    std::snprintf(hexPort, sizeof(hexPort), ":%04X ", port);
    if (text.find(hexPort) == std::string::npos || text.find(" 0A") == std::string::npos) {
        std::abort();
    }
    return 0;
}
