#include "win-common/http/RequestTargetEscape.h"

namespace QLCOMMON {

namespace {

bool NeedsEscape(unsigned char byte)
{
    return byte <= 0x20 || byte >= 0x7F;
}

} // namespace

std::string EscapeRequestTarget(const std::string& target)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(target.size());
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace QLCOMMON
