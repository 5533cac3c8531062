#include "win-common/system/GetModulePath.h"

#include "platform/ThisProcess.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

std::wstring GetModulePath(bool fullPath)
{
    const std::string program = QLPLATFORM::ThisProcess::ExecutablePath();
    if (program.empty()) {
        return {};
    }
    std::wstring path = StringUtils::StringToWstring(program.data(), static_cast<int>(program.size()));
    if (fullPath) {
        return path;
    }
    const auto slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace QLCOMMON
