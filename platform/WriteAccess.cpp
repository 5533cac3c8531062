#include "platform/WriteAccess.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace QLPLATFORM {

namespace {

// The permission bits of the one class (owner, group, other) that applies to `who`:
// as in the kernel, an owner is judged by the owner bits alone, even when the group
// or other bits would allow more.
mode_t ClassBits(const struct stat& info, const PeerCredentials& who)
{
    if (who.Uid() == info.st_uid) {
        return (info.st_mode >> 6) & 07;
    }
    if (who.IsMemberOf(info.st_gid)) {
        return (info.st_mode >> 3) & 07;
    }
    return info.st_mode & 07;
}

constexpr mode_t kWrite = 02;
constexpr mode_t kSearch = 01;

} // namespace

bool WriteAccess::MayOpenForWriting(const std::string& path, const PeerCredentials& who)
{
    if (who.Uid() == 0) {
        return true;
    }
    if (path.empty()) {
        return false;
    }

    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISREG(info.st_mode) && (ClassBits(info, who) & kWrite) != 0;
    }
    if (errno != ENOENT) {
        return false;
    }

    // A missing file would be created: that takes writing and searching its folder.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    const mode_t bits = ClassBits(info, who);
    return (bits & kWrite) != 0 && (bits & kSearch) != 0;
}

} // namespace QLPLATFORM
