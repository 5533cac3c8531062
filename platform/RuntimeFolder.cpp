#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace QLPLATFORM {

namespace {

constexpr char kSubfolder[] = "/tvclient";

std::mutex g_lock;
std::string g_pinned;

std::string Pinned()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_pinned;
}

std::optional<std::string> UserFolder()
{
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (base == nullptr || base[0] != '/') {
        return std::nullopt;
    }
    return std::string(base) + kSubfolder;
}

} // namespace

void RuntimeFolder::Pin(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_pinned = folder;
}

std::optional<std::string> RuntimeFolder::ForServer()
{
    std::optional<std::string> folder = Pinned();
    if (folder->empty()) {
        folder = ::geteuid() == 0 ? std::optional<std::string>(kSystemFolder) : UserFolder();
    }
    if (!folder) {
        return std::nullopt;
    }

    if (::mkdir(folder->c_str(), 0755) == 0) {
        // The umask may have taken bits that clients need to reach their sockets.
        if (::chmod(folder->c_str(), 0755) != 0) {
            return std::nullopt;
        }
    } else if (errno != EEXIST) {
        return std::nullopt;
    }
    struct stat info {};
    if (::lstat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::nullopt;
    }
    return folder;
}

std::vector<std::string> RuntimeFolder::ForClient()
{
    const std::string pinned = Pinned();
    if (!pinned.empty()) {
        return {pinned};
    }
    std::vector<std::string> folders{kSystemFolder};
    if (::geteuid() != 0) {
        if (std::optional<std::string> own = UserFolder()) {
            folders.push_back(*own);
        }
    }
    return folders;
}

} // namespace QLPLATFORM
