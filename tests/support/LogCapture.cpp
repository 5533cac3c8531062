#include "tests/support/LogCapture.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "win-common/settings/SettingCommon.h"

namespace QLTEST {

LogCapture::LogCapture(int32_t maxLevel)
    : m_path(m_dir.Path() / "test.log"), m_previous(std::move(QLCOMMON::Logger::s_instance))
{
    QLCOMMON::Logger::s_instance =
        std::make_unique<QLCOMMON::Logger>(m_path.wstring(), maxLevel, &QLCOMMON::SettingCommon::InstanceName);
}

LogCapture::~LogCapture()
{
    QLCOMMON::Logger::s_instance = std::move(m_previous);
}

std::vector<std::string> LogCapture::Lines() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> LogCapture::LinesWith(const std::vector<std::string>& texts) const
{
    std::vector<std::string> matching;
    for (const std::string& line : Lines()) {
        if (std::all_of(texts.begin(), texts.end(),
                        [&](const std::string& t) { return line.find(t) != std::string::npos; })) {
            matching.push_back(line);
        }
    }
    return matching;
}

} // namespace QLTEST
