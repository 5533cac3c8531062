#include "platform/ThisProcess.h"

#include <unistd.h>

namespace QLPLATFORM {

std::string ThisProcess::ExecutablePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) == sizeof buffer) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(length));
}

uid_t ThisProcess::EffectiveUser()
{
    return geteuid();
}

uint64_t ThisProcess::ThreadId()
{
    return static_cast<uint64_t>(gettid());
}

} // namespace QLPLATFORM
