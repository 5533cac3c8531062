#include "win-common/update/DescriptionExcerpt.h"

namespace QLCOMMON {

std::string DescriptionExcerpt(std::string_view text)
{
    size_t end = text.size();
    if (end > kDescriptionExcerptBytes) {
        // The first byte left out may continue a character that began inside:
        // that character is left out whole.
        end = kDescriptionExcerptBytes;
        for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80; ++back) {
            --end;
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string excerpt;
    excerpt.reserve(end);
    for (size_t i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            excerpt += "\\x";
            excerpt += kHex[byte >> 4];
            excerpt += kHex[byte & 0x0f];
        } else {
            excerpt += static_cast<char>(byte);
        }
    }
    return excerpt;
}

} // namespace QLCOMMON
