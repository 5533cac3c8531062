#include "platform/FileReplacer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

namespace {

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + '/' + name;
}

bool WriteAll(int fd, const std::string& content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = write(fd, content.data() + done, content.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The target's own attributes, read through a descriptor of the path itself:
// 0, or the errno value (ENOENT when there is no target). A link is never
// followed (ELOOP), and a folder, a pipe or a device is no file to replace
// (EINVAL).
int AttributesOf(const std::string& target, struct stat* status)
{
    const UniqueFd file(open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsValid() || fstat(file.Get(), status) != 0) {
        return errno;
    }
    if (S_ISLNK(status->st_mode)) {
        return ELOOP;
    }
    return S_ISREG(status->st_mode) ? 0 : EINVAL;
}

bool CopyOwnerAndMode(int fd, const std::string& target)
{
    struct stat status {};
    const int error = AttributesOf(target, &status);
    if (error == ENOENT) {
        return true;
    }
    if (error != 0) {
        errno = error;
        return false;
    }
    return fchown(fd, status.st_uid, status.st_gid) == 0 && fchmod(fd, status.st_mode & 07777) == 0;
}

} // namespace

FileReplacer::FileReplacer(StepHook hook) : m_hook(std::move(hook))
{
}

bool FileReplacer::Enter(Step step) const
{
    if (m_hook && !m_hook(step)) {
        errno = EIO;
        return false;
    }
    return true;
}

bool FileReplacer::Replace(const std::string& folder, const std::string& tempName, const std::string& targetName,
                           const std::string& content, int* error) const
{
    *error = 0;
    if (tempName.empty() || targetName.empty() || tempName == targetName) {
        *error = EINVAL;
        return false;
    }
    const std::string tempPath = Join(folder, tempName);
    const std::string targetPath = Join(folder, targetName);

    // A temporary file left by an interrupted run is made anew, never reused
    // with whatever owner, mode or links it has.
    if (unlink(tempPath.c_str()) != 0 && errno != ENOENT) {
        *error = errno;
        return false;
    }
    if (!Enter(Step::Create)) {
        *error = errno;
        return false;
    }
    UniqueFd temp(open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!temp.IsValid()) {
        *error = errno;
        return false;
    }
    const bool written = Enter(Step::Write) && WriteAll(temp.Get(), content) && Enter(Step::CopyOwnerAndMode) &&
                         CopyOwnerAndMode(temp.Get(), targetPath) && Enter(Step::Sync) && fsync(temp.Get()) == 0 &&
                         Enter(Step::Close);
    int failure = written ? temp.Close() : errno;
    if (failure == 0) {
        failure = (Enter(Step::Rename) && rename(tempPath.c_str(), targetPath.c_str()) == 0) ? 0 : errno;
    }
    if (failure != 0) {
        *error = failure;
        unlink(tempPath.c_str());
        return false;
    }
    if (!Enter(Step::SyncFolder)) {
        *error = errno;
        return false;
    }
    const UniqueFd directory(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.IsValid() || fsync(directory.Get()) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

} // namespace QLPLATFORM
