#include "win-common/settings/CfgFileLines.h"

#include "win-common/settings/SettingCommon.h"

namespace QLCOMMON {

namespace {

constexpr char kBlockBegin[] = "CryptedDataBegin";
constexpr char kBlockEnd[] = "CryptedDataEnd";

} // namespace

CfgFileLines::CfgFileLines(std::istream& in)
{
    std::string text;
    while (ReadCfgLine(in, &text)) {
        Line line;
        line.parsed = SettingCommon::ParseLine(text);
        line.text = std::move(text);
        m_lines.push_back(std::move(line));
    }
    MarkBlocks();
}

void CfgFileLines::MarkBlocks()
{
    size_t begin = 0;
    while (begin < m_lines.size()) {
        if (m_lines[begin].parsed.key != kBlockBegin) {
            ++begin;
            continue;
        }
        size_t end = begin + 1;
        while (end < m_lines.size() && m_lines[end].parsed.key != kBlockEnd) {
            ++end;
        }
        if (end == m_lines.size()) {
            return; // no end marker: no block, here or further on
        }
        std::string data;
        for (size_t i = begin; i <= end; ++i) {
            m_lines[i].block = m_blocks.size();
            if (i != begin && i != end) {
                data += m_lines[i].parsed.value;
            }
        }
        m_blocks.push_back(std::move(data));
        begin = end + 1;
    }
}

} // namespace QLCOMMON
