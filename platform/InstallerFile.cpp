#include "platform/InstallerFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PrivateTempFolder.h"

namespace QLPLATFORM {

int InstallerFile::Create(const std::string& path)
{
    m_fd.Reset(PrivateTempFolder::ReplaceFile(path.c_str()));
    return m_fd.IsValid() ? 0 : errno;
}

int InstallerFile::Write(const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd.Get(), data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int InstallerFile::Sync()
{
    return ::fsync(m_fd.Get()) == 0 ? 0 : errno;
}

int InstallerFile::MakeExecutable()
{
    return ::fchmod(m_fd.Get(), S_IRWXU) == 0 ? 0 : errno;
}

} // namespace QLPLATFORM
