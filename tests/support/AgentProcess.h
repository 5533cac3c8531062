#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace QLTEST {

// A program of ours run as its own process, with arguments and environment
// variables of the test's choice; killed when the object goes while it runs.
// With pipes, the test writes its standard input and reads its standard output
// (a development tool's commands and event lines).
class AgentProcess {
public:
    // Starts the program; throws when it cannot be started.
    AgentProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, bool pipes = false);
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    void Signal(int number) const;
    pid_t Pid() const { return m_pid; }
    // The exit status once the process has ended by itself within the wait;
    // nothing when it ended by a signal or still ran (it is killed then).
    std::optional<int> Wait(std::chrono::milliseconds wait = std::chrono::seconds(30));

    // With pipes: writes to the program's standard input; false when it is closed.
    bool Write(const std::string& text);
    void CloseInput();
    // With pipes: the next output line that begins with the prefix, skipping
    // others; empty when none came within the wait or the output ended.
    std::string WaitForLine(const std::string& prefix, std::chrono::milliseconds wait = std::chrono::seconds(10));

private:
    pid_t m_pid = -1;
    QLPLATFORM::UniqueFd m_input;
    QLPLATFORM::UniqueFd m_output;
    std::string m_pending;
};

// A copy of a program in a folder of its own, where its settings file goes.
std::filesystem::path CopyProgram(const std::filesystem::path& program, const std::filesystem::path& folder);

} // namespace QLTEST
