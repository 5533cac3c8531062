#include "tray/UserLauncher.h"

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>

#include "platform/UniqueFd.h"

namespace QLAGENTGUI {

namespace {

std::vector<char*> Pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void ChildFailed(int descriptor)
{
    const int error = errno;
    // The parent reads why; nothing else can be done here.
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &error, sizeof(error));
    ::_exit(127);
}

} // namespace

int UserLauncher::Launch(const DesktopSession& session, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment)
{
    if (arguments.empty() || session.uid == 0) {
        return EINVAL;
    }
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    // Tells the parent whether the program was executed: the end closes on exec.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return errno;
    }
    QLPLATFORM::UniqueFd readEnd(ends[0]);
    QLPLATFORM::UniqueFd writeEnd(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        return errno;
    }
    if (child == 0) {
        if (::initgroups(session.user.c_str(), session.gid) != 0 || ::setgid(session.gid) != 0 ||
            ::setuid(session.uid) != 0 || ::setuid(0) == 0 || ::setsid() < 0) {
            ChildFailed(writeEnd.Get());
        }
        ::execve(argv[0], argv.data(), envp.data());
        ChildFailed(writeEnd.Get());
    }
    writeEnd.Reset();
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(readEnd.Get(), &error, sizeof(error));
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof(error)) ? (error != 0 ? error : ECHILD) : 0;
}

} // namespace QLAGENTGUI
