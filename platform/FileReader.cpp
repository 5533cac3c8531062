#include "platform/FileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

namespace {

FileReader::Result Fail(int code, int* error)
{
    *error = code;
    return FileReader::Result::Failed;
}

} // namespace

FileReader::Result FileReader::Read(const std::string& path, size_t maxBytes, bool noFollow, std::string* content,
                                    int* error, Facts* facts)
{
    *error = 0;
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0)));
    if (!file.IsValid()) {
        *error = errno;
        return (errno == ENOENT || errno == ENOTDIR) ? Result::Missing : Result::Failed;
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) {
        return Fail(errno, error);
    }
    if (!S_ISREG(status.st_mode)) {
        return Fail(EINVAL, error);
    }
    if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
        return Fail(EFBIG, error);
    }
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(errno, error);
        }
        if (got == 0) {
            break;
        }
        // The file may have grown since fstat.
        if (data.size() + static_cast<size_t>(got) > maxBytes) {
            return Fail(EFBIG, error);
        }
        data.append(buffer, static_cast<size_t>(got));
    }
    if (facts != nullptr) {
        facts->owner = status.st_uid;
        facts->mode = status.st_mode;
    }
    *content = std::move(data);
    return Result::Read;
}

} // namespace QLPLATFORM
