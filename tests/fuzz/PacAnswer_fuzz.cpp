// Feeds arbitrary bytes as what a proxy auto-configuration script returned:
// the proxy list made of it holds only non-empty, trimmed addresses, each of
// them a part of the answer.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/PacAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    const std::string list = QLPLATFORM::PacAnswer::ToProxyList(answer);
    if (list.empty()) {
        return 0;
    }
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string address = list.substr(start, end - start);
        const std::string blanks = " \t\r\n";
        if (address.empty() || blanks.find(address.front()) != std::string::npos ||
            blanks.find(address.back()) != std::string::npos || answer.find(address) == std::string::npos) {
            std::abort();
        }
        start = end + 1;
    }
    return 0;
}
