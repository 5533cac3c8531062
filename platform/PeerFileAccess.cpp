#include "platform/PeerFileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

namespace {

// Opened without blocking, so that a pipe or device at the path cannot hold us.
bool OpensForWriting(const std::string& path)
{
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    return fd.IsValid() && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs on a thread of its own, whose credentials end with it. The raw system
// calls change this thread alone: the C library's setgroups would change every
// thread of the process. setfsuid and setfsgid answer with the previous value,
// so a second call tells whether the first one took.
bool OpensForWritingAs(const std::string& path, const PeerCredentials& who)
{
    const std::vector<gid_t>& groups = who.Groups();
    if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0) {
        return false;
    }
    ::syscall(SYS_setfsgid, who.Gid());
    if (static_cast<gid_t>(::syscall(SYS_setfsgid, who.Gid())) != who.Gid()) {
        return false;
    }
    ::syscall(SYS_setfsuid, who.Uid());
    if (static_cast<uid_t>(::syscall(SYS_setfsuid, who.Uid())) != who.Uid()) {
        return false;
    }
    return OpensForWriting(path);
}

} // namespace

bool PeerFileAccess::MayOpenForWriting(const std::string& path, const PeerCredentials& who)
{
    if (path.empty()) {
        return false;
    }
    const uid_t self = ::geteuid();
    if (self != 0) {
        return who.Uid() == self && OpensForWriting(path);
    }
    bool may = false;
    try {
        std::thread judge([&] { may = OpensForWritingAs(path, who); });
        judge.join();
    } catch (const std::system_error&) {
        return false;
    }
    return may;
}

} // namespace QLPLATFORM
