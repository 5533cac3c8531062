#pragma once
// The settings file's lines, each parsed, with the legacy encrypted blocks
// among them found. Load and Save both see the file through this, so that
// they agree on which lines belong to a block.
//
// A block runs from a line whose key is "CryptedDataBegin" to the next line
// whose key is "CryptedDataEnd", both markers included. Its lines are the
// block's data and never settings of their own, whatever their keys: a block
// that does not open stays in the file as it stands, and a line inside it
// must not hide the line that a save writes for the same setting. A begin
// marker with no end marker after it opens no block: the lines after it are
// read and rewritten as settings, so that what a save writes or appends is
// never swallowed by it.

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "win-common/settings/CfgLine.h"

namespace QLCOMMON {

class CfgFileLines {
public:
    static constexpr size_t kNoBlock = static_cast<size_t>(-1);

    struct Line {
        std::string text; // as read, without its line end
        CfgLine parsed;
        size_t block = kNoBlock; // index of the block the line belongs to, markers included
    };

    // Reads every line of `in` (ReadCfgLine).
    explicit CfgFileLines(std::istream& in);

    const std::vector<Line>& Lines() const { return m_lines; }
    // Each block's Base64 text: the values of the lines between its markers,
    // joined without separator.
    const std::vector<std::string>& Blocks() const { return m_blocks; }

private:
    void MarkBlocks();

    std::vector<Line> m_lines;
    std::vector<std::string> m_blocks;
};

} // namespace QLCOMMON
