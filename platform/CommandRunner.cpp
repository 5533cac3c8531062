#include "platform/CommandRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/SpawnAttributes.h"

extern char** environ;

namespace QLPLATFORM {

namespace {

using Clock = std::chrono::steady_clock;

// Standard input from /dev/null; the other descriptors are ours and close-on-exec.
class StandardInput {
public:
    StandardInput()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
    }
    ~StandardInput() { posix_spawn_file_actions_destroy(&m_actions); }
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

} // namespace

CommandRunner::CommandRunner(std::chrono::milliseconds limit) : m_limit(limit)
{
}

std::optional<int> CommandRunner::Run(const std::string& path, const std::vector<std::string>& args) const
{
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const StandardInput input;
    const SpawnAttributes attributes;
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), input.Get(), attributes.Get(), argv.data(), environ) != 0) {
        return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + m_limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

} // namespace QLPLATFORM
