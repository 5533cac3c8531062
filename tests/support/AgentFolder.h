#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace QLTEST {

// A copy of the service program in a program folder of its own, where its
// settings and log files go, inside a temp folder that also takes its crash
// dumps; with a service id of its own, so that runs side by side have their
// own pipes.
class AgentFolder {
public:
    explicit AgentFolder(const std::filesystem::path& program);

    const std::filesystem::path& Program() const { return m_program; }
    std::filesystem::path Folder() const { return m_program.parent_path(); }
    // The temp folder around the program folder, for the test's own files.
    const std::filesystem::path& Scratch() const { return m_dir.Path(); }
    const std::string& ServiceId() const { return m_serviceId; }
    // The machine registry's store of the program, named in STATE_DIRECTORY as
    // systemd names a service's state folder; made by the program's first write.
    std::filesystem::path StateFolder() const { return m_dir.Path() / "state"; }
    // The variables the program runs with: its temporary and state folders, then `more`.
    std::vector<std::string> Environment(std::vector<std::string> more = {}) const;
    // The log file "tvcln.log" as it stands; empty while there is none.
    std::string Log() const;

private:
    TempDir m_dir;
    std::filesystem::path m_program;
    std::string m_serviceId;
};

} // namespace QLTEST
