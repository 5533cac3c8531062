#include "win-common/system/GetModulePath.h"

#include <unistd.h>

#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

std::wstring GetModulePath(bool fullPath)
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) == sizeof buffer) {
        return {}; // unreadable, or longer than any path the system takes
    }
    std::wstring path = StringUtils::StringToWstring(buffer, static_cast<int>(length));
    if (fullPath) {
        return path;
    }
    const auto slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace QLCOMMON
