#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace QLCOMMON {

// The conversions between wide text (one code point per wchar_t), UTF-8 and UTF-16LE.
// Malformed input never fails a conversion: an invalid UTF-8 sequence, a lone surrogate
// or a value beyond U+10FFFF becomes U+FFFD. A surrogate pair held in two wide units is
// taken as the one character it encodes.
//
// These functions never log. The log writer narrows its lines with them while it holds
// its lock, so a failure there (memory exhaustion, thrown as the string type throws it)
// must reach its own handler and never re-enter the logger; StringUtils adds the
// catch-and-log for everyone else.
class UnicodeCodec {
public:
    static std::string ToUtf8(std::wstring_view text);
    static std::wstring FromUtf8(std::string_view text);
    // Bytes of UTF-16LE: characters above U+FFFF as surrogate pairs.
    static std::string ToUtf16LE(std::wstring_view text);
    // An odd trailing byte is a malformed unit and becomes U+FFFD.
    static std::wstring FromUtf16LE(std::string_view bytes);
};

} // namespace QLCOMMON
