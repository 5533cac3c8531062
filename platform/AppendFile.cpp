#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace QLPLATFORM {

int AppendFile::OpenAt(const std::string& path)
{
    struct stat named {};
    if (m_fd.IsValid() && lstat(path.c_str(), &named) == 0 && named.st_dev == m_device && named.st_ino == m_inode) {
        return 0;
    }
    // Closed first: its number is then free for the new one.
    m_fd.Reset();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) {
        return errno;
    }
    m_fd.Reset(fd);
    struct stat opened {};
    if (fstat(m_fd.Get(), &opened) != 0) {
        const int error = errno;
        m_fd.Reset();
        return error;
    }
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    return 0;
}

void AppendFile::Append(const std::string& bytes) const
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace QLPLATFORM
