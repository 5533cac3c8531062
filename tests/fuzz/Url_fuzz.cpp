// Feeds arbitrary bytes to the URL helpers, as a settings file, the login
// server or a proxy script could give them: the first two bytes are the port
// argument (0xFFFF standing for -1, the URL's own), the rest the URL text.
// A URL that parses must write out to a URL that parses to the same address,
// and the percent-encoding of the text must decode back to the text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/support/FuzzScratch.h"
#include "win-common/net/UrlEncode.h"
#include "win-common/net/UrlInfo.h"

namespace {

using QLCOMMON::UrlInfo;

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string PercentDecode(const std::string& encoded)
{
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            text += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size()) {
            std::abort();
        }
        const int high = HexValue(encoded[i + 1]);
        const int low = HexValue(encoded[i + 2]);
        if (high < 0 || low < 0) {
            std::abort();
        }
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLFUZZ::FuzzScratch::StartLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint16_t portBytes = static_cast<uint16_t>(data[0] << 8 | data[1]);
    const int port = portBytes == 0xFFFF ? -1 : portBytes;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::string encoded = QLCOMMON::UrlEncode(text);
    if (PercentDecode(encoded) != text) {
        std::abort();
    }

    const UrlInfo url(text, port);
    if (url.GetHost().empty()) {
        return 0;
    }
    if (url.GetPort() < 0 || url.GetPort() > 65535) {
        std::abort();
    }
    const UrlInfo again(url.GetUrl(true, ""), -1);
    if (again.GetHost() != url.GetHost() || again.GetPort() != url.GetPort() || again.IsHttps() != url.IsHttps()) {
        std::abort();
    }
    return 0;
}
