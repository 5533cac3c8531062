#pragma once
// One line of the settings file's key = value syntax, split into its parts.

#include <istream>
#include <string>

namespace QLCOMMON {

struct CfgLine {
    std::string key;
    std::string value;
    std::string comment; // with its "#" or ";" marker; empty when the line has none
};

// Reads the next line, up to a line feed (a last line without one counts),
// dropping a carriage return right before the line feed. False at the end of
// the input or on a read failure.
bool ReadCfgLine(std::istream& in, std::string* line);

// Strips leading and trailing blanks and tabs, and nothing else.
std::string TrimBlanks(const std::string& text);

} // namespace QLCOMMON
