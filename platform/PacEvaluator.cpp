#include "platform/PacEvaluator.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/SanitizerBuild.h"
#include "platform/SpawnAttributes.h"
#include "platform/UniqueFd.h"

namespace QLPLATFORM {

namespace {

using Clock = std::chrono::steady_clock;

// FindProxyForURL answers are a few entries long; anything larger is no answer.
constexpr size_t kMaxAnswerBytes = 64UL * 1024;
// The descriptor on which the helper reads the script and writes its answer.
constexpr int kChannelFd = 3;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the channel to be ready; false when the deadline passed.
bool WaitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, RemainingMs(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Sends the script, then reads the answer until the helper closes the channel.
PacStatus Exchange(int fd, const std::string& script, std::string& answer, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < script.size()) {
        if (!WaitReady(fd, POLLOUT, deadline)) {
            return PacStatus::TimedOut;
        }
        const ssize_t n = send(fd, script.data() + sent, script.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return PacStatus::ScriptFailed; // the helper has gone
        }
        sent += n > 0 ? static_cast<size_t>(n) : 0;
    }
    shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (;;) {
        if (!WaitReady(fd, POLLIN, deadline)) {
            return PacStatus::TimedOut;
        }
        const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n == 0) {
            return PacStatus::Ok;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return PacStatus::ScriptFailed;
        }
        if (answer.size() + static_cast<size_t>(n) > kMaxAnswerBytes) {
            return PacStatus::ScriptFailed;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
}

// Reaps the helper; it is killed when it has not ended by the deadline.
bool WaitExited(pid_t pid, Clock::time_point deadline, int& status)
{
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class SpawnSetup {
public:
    explicit SpawnSetup(int channel)
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&m_actions, 1, 2);
        posix_spawn_file_actions_adddup2(&m_actions, channel, kChannelFd);
        posix_spawn_file_actions_addclosefrom_np(&m_actions, kChannelFd + 1);
    }
    ~SpawnSetup() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return m_attributes.Get(); }

private:
    posix_spawn_file_actions_t m_actions;
    SpawnAttributes m_attributes;
};

// The helper starts with an empty environment; a sanitizer build hands on the
// checkers' options, so that the helper is checked as the service is.
class HelperEnvironment {
public:
    HelperEnvironment()
    {
        if (kSanitizerBuild) {
            for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
                if (const char* value = std::getenv(name)) {
                    m_entries.push_back(std::string(name) + "=" + value);
                }
            }
        }
        for (std::string& entry : m_entries) {
            m_pointers.push_back(entry.data());
        }
        m_pointers.push_back(nullptr);
    }

    char* const* Get() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

} // namespace

PacEvaluator::PacEvaluator(std::string helperPath, std::chrono::milliseconds limit)
    : m_helperPath(std::move(helperPath)), m_limit(limit)
{
}

PacStatus PacEvaluator::Evaluate(const std::string& script, const std::string& url, const std::string& host,
                                 std::string& answer) const
{
    const Clock::time_point deadline = Clock::now() + m_limit;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return PacStatus::ScriptFailed;
    }
    const UniqueFd parentEnd(pair[0]);
    UniqueFd childEnd(pair[1]);
    // dup2 onto the same number would keep close-on-exec set: move it out of the way.
    UniqueFd channel(fcntl(childEnd.Get(), F_DUPFD_CLOEXEC, kChannelFd + 1));
    childEnd.Reset();
    if (!channel.IsValid()) {
        return PacStatus::ScriptFailed;
    }
    const SpawnSetup setup(channel.Get());
    char* const argv[] = {const_cast<char*>(m_helperPath.c_str()), const_cast<char*>(url.c_str()),
                          const_cast<char*>(host.c_str()), nullptr};
    const HelperEnvironment environment;
    pid_t pid = 0;
    if (posix_spawn(&pid, m_helperPath.c_str(), setup.Actions(), setup.Attributes(), argv, environment.Get()) != 0) {
        return PacStatus::ScriptFailed;
    }
    // The helper's end must be held by the helper alone, or its close is never seen.
    channel.Reset();
    std::string received;
    PacStatus status = Exchange(parentEnd.Get(), script, received, deadline);
    if (status != PacStatus::Ok) {
        kill(pid, SIGKILL);
    }
    int exitStatus = 0;
    if (!WaitExited(pid, deadline, exitStatus) && status == PacStatus::Ok) {
        status = PacStatus::TimedOut;
    }
    if (status == PacStatus::Ok && !(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0)) {
        status = PacStatus::ScriptFailed;
    }
    if (status == PacStatus::Ok) {
        answer = std::move(received);
    }
    return status;
}

} // namespace QLPLATFORM
