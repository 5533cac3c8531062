#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace QLCOMMON {

// Text conversions between UTF-8 (narrow), wide text and UTF-16LE (the byte form of
// wide text on pipes and other wire formats), and splitting at a delimiter.
//
// A pointer form's length counts input units; -1 means "up to the first zero unit",
// any other length is exact and converts embedded zero units like any other. No
// conversion reports an error: a null pointer, an empty input or a failure gives an
// empty result, and malformed input becomes U+FFFD.
class StringUtils {
public:
    // Where a conversion that failed (memory exhaustion) is reported: the function's
    // name and the failure's text. The log writer sets it when one is made; until
    // then a failure gives its empty result unreported.
    using FailureReport = void (*)(const char* function, const char* what);
    static void SetFailureReport(FailureReport report);

    static std::string WstringToString(const wchar_t* text, int length = -1);
    static std::string WstringToString(const std::wstring& text);
    static std::wstring StringToWstring(const char* text, int length = -1);
    static std::wstring StringToWstring(const std::string& text);
    // Narrow text in the system code page, which is UTF-8 on this platform.
    static std::wstring SJisToUTF8Wstring(const char* text, int length = -1);

    static std::string WstringToUtf16LE(const std::wstring& text);
    static std::wstring Utf16LEToWstring(const void* bytes, std::size_t byteCount);

    // Pieces between non-overlapping matches of the whole delimiter, searched from the
    // left: always matches + 1 pieces, none trimmed. Empty text or delimiter: no pieces.
    static std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& delimiter);
};

} // namespace QLCOMMON
