#pragma once
// Small helpers for the configuration and attribute files the platform layer
// reads: line splitting, trimming and ASCII case folding (never the C library's
// locale-dependent forms).

#include <string>
#include <vector>

namespace QLPLATFORM {

class AsciiText {
public:
    // The lines of a text, split at LF, each without a trailing CR.
    static std::vector<std::string> Lines(const std::string& text);
    // Without leading and trailing blanks, tabs and CRs.
    static std::string Trim(const std::string& text);
    static std::string Lower(std::string text);
    static bool EqualNoCase(const std::string& a, const std::string& b);
    static bool LessNoCase(const std::string& a, const std::string& b);
    static bool StartsWithNoCase(const std::string& text, const std::string& prefix);
    // The value of a hexadecimal digit of either case, or -1.
    static int HexDigit(char c);
};

} // namespace QLPLATFORM
