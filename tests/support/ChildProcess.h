#pragma once
#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

namespace QLTEST {

// A user, primary group and supplementary groups to run a child process as.
struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Runs a function in a forked child process, which first takes on another
// identity when one is given (the test must run as root for that). The function's
// result is the child's exit status. A child still running when the object goes
// is killed.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<int()>& body, const std::optional<Identity>& who = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's exit status; -1 when it did not end by itself within 30 seconds
    // (it is killed then) or was killed by a signal.
    int Wait();

private:
    pid_t m_pid;
};

// Whether this process may take on other identities.
bool CanChangeIdentity();

} // namespace QLTEST
