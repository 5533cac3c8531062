#include "platform/PrivateTempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

namespace {

std::string DefaultBase()
{
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative TMPDIR would make the folder depend on the working directory.
    if (tmpdir != nullptr && tmpdir[0] == '/') {
        return tmpdir;
    }
    return "/tmp";
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

PrivateTempFolder::PrivateTempFolder(std::string base, const std::string& name)
{
    std::string parent = WithoutTrailingSlashes(base.empty() ? DefaultBase() : std::move(base));
    if (parent != "/") {
        parent += '/';
    }
    m_path = parent + (name.empty() ? "tv_agent-" + std::to_string(geteuid()) : name);
}

int PrivateTempFolder::Prepare() const
{
    if (mkdir(m_path.c_str(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    // Opened without following a link, so that the checks below and the mode
    // change apply to the very folder that is there, not to a link's target.
    const UniqueFd folder(open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsValid()) {
        return (errno == ELOOP || errno == ENOTDIR) ? ENOTDIR : errno;
    }
    struct stat info {};
    if (fstat(folder.Get(), &info) != 0) {
        return errno;
    }
    if (info.st_uid != geteuid()) {
        return EPERM;
    }
    if ((info.st_mode & 07777) != 0700 && fchmod(folder.Get(), 0700) != 0) {
        return errno;
    }
    return 0;
}

int PrivateTempFolder::CreateNewFile(const char* path)
{
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int PrivateTempFolder::ReplaceFile(const char* path)
{
    if (unlink(path) != 0 && errno != ENOENT) {
        return -1;
    }
    return CreateNewFile(path);
}

int PrivateTempFolder::RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) != 0 && errno != ENOENT ? errno : 0;
}

} // namespace QLPLATFORM
