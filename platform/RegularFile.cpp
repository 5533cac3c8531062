#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace QLPLATFORM {

int RegularFile::Open(const std::string& path)
{
    m_fd.Reset(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_fd.IsValid()) {
        return errno;
    }
    struct stat facts {};
    int error = 0;
    if (fstat(m_fd.Get(), &facts) != 0) {
        error = errno;
    } else if (!S_ISREG(facts.st_mode)) {
        error = EINVAL;
    }
    if (error != 0) {
        m_fd.Reset();
    }
    return error;
}

} // namespace QLPLATFORM
