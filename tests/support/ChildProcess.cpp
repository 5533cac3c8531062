#include "tests/support/ChildProcess.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace QLTEST {

namespace {

constexpr int kIdentityFailed = 125;
constexpr auto kLongest = std::chrono::seconds(30);

} // namespace

ChildProcess::ChildProcess(const std::function<int()>& body, const std::optional<Identity>& who) : m_pid(::fork())
{
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (m_pid != 0) {
        return;
    }
    int status = kIdentityFailed;
    if (!who || (::setgroups(who->groups.size(), who->groups.data()) == 0 && ::setgid(who->gid) == 0 &&
                 ::setuid(who->uid) == 0)) {
        try {
            status = body();
        } catch (...) {
            status = kIdentityFailed + 1;
        }
    }
    // Leave without the parent's exit handlers and buffers.
    ::_exit(status);
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

int ChildProcess::Wait()
{
    const auto deadline = std::chrono::steady_clock::now() + kLongest;
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done != m_pid) {
        return -1; // the destructor kills it
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CanChangeIdentity()
{
    return ::geteuid() == 0;
}

} // namespace QLTEST
