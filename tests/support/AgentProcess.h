#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace QLTEST {

// A program of ours run as its own process, with arguments and environment
// variables of the test's choice; killed when the object goes while it runs.
class AgentProcess {
public:
    // Starts the program; throws when it cannot be started.
    AgentProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment);
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    void Signal(int number) const;
    // The exit status once the process has ended by itself within the wait;
    // nothing when it ended by a signal or still ran (it is killed then).
    std::optional<int> Wait(std::chrono::milliseconds wait = std::chrono::seconds(30));

private:
    pid_t m_pid = -1;
};

// A copy of a program in a folder of its own, where its settings file goes.
std::filesystem::path CopyProgram(const std::filesystem::path& program, const std::filesystem::path& folder);

} // namespace QLTEST
