#include "tests/support/InstallerRecorder.h"

#include <fstream>
#include <utility>

#include "tests/support/Eventually.h"

namespace QLTEST {

InstallerRecorder::InstallerRecorder(std::filesystem::path marker) : m_marker(std::move(marker))
{
}

std::string InstallerRecorder::Script() const
{
    const std::string marker = "'" + m_marker.string() + "'";
    return "#!/bin/sh\n"
           "{ printf '%s\\n' \"$0\"; for arg in \"$@\"; do printf '%s\\n' \"$arg\"; done; } > " +
           marker + ".part\n" + "mv " + marker + ".part " + marker + "\n";
}

bool InstallerRecorder::Ran() const
{
    return std::filesystem::exists(m_marker);
}

std::vector<std::string> InstallerRecorder::WaitForRun() const
{
    if (!Eventually([this] { return Ran(); })) {
        return {};
    }
    std::vector<std::string> argv;
    std::ifstream in(m_marker);
    for (std::string line; std::getline(in, line);) {
        argv.push_back(line);
    }
    return argv;
}

} // namespace QLTEST
