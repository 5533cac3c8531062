#include "tests/support/AgentFolder.h"

#include <unistd.h>

#include "tests/support/AgentProcess.h"
#include "tests/support/FileContent.h"

namespace QLTEST {

AgentFolder::AgentFolder(const std::filesystem::path& program)
    : m_program(CopyProgram(program, m_dir.Path() / "opt")), m_serviceId("it" + std::to_string(::getpid()))
{
}

std::vector<std::string> AgentFolder::Environment(std::vector<std::string> more) const
{
    more.insert(more.begin(), {"TMPDIR=" + m_dir.Path().string(), "STATE_DIRECTORY=" + StateFolder().string()});
    return more;
}

std::string AgentFolder::Log() const
{
    const std::filesystem::path log = Folder() / "tvcln.log";
    return std::filesystem::exists(log) ? FileContent(log) : "";
}

} // namespace QLTEST
