#include "win-common/settings/CfgLine.h"

namespace QLCOMMON {

bool ReadCfgLine(std::istream& in, std::string* line)
{
    if (!std::getline(in, *line)) {
        return false;
    }
    // Without a line feed the line ended at the end of the input, and a
    // carriage return there is part of it.
    if (!in.eof() && !line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    return true;
}

std::string TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace QLCOMMON
