#include "win-common/system/DllLoader.h"

#include <cstdint>
#include <system_error>

#include "win-common/error/WinErrors.h"
#include "win-common/log/Logger.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

namespace {

// The Win32 number LoadLibrary would have given for the loader's failure:
// missing, not ours to read, or there but no library.
uint32_t LoadError(int error)
{
    if (error == static_cast<int>(std::errc::executable_format_error)) {
        return ERROR_BAD_EXE_FORMAT;
    }
    return (error == static_cast<int>(std::errc::permission_denied) ||
            error == static_cast<int>(std::errc::operation_not_permitted))
               ? ERROR_ACCESS_DENIED
               : ERROR_MOD_NOT_FOUND;
}

} // namespace

DllLoader::DllLoader(const std::string& path, bool unloadCheck) : m_unloadCheck(unloadCheck)
{
    if (!path.empty()) {
        Load(path);
    }
}

DllLoader::~DllLoader()
{
    Free();
    // A library that refused to be unloaded stays for the rest of the process.
    m_library.Keep();
}

bool DllLoader::Load(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    if (const int error = m_library.Open(path)) {
        Logger::WriteRecord(LOG_WARNING, LogRecord("Failed to Load dll")
                                             .Add(L"path", StringUtils::StringToWstring(path))
                                             .Add("error", LoadError(error)));
        return false;
    }
    return true;
}

void DllLoader::Free()
{
    if (m_library.Handle() == nullptr) {
        return;
    }
    if (m_unloadCheck) {
        using CanUnloadNow = int32_t (*)();
        const auto canUnload = reinterpret_cast<CanUnloadNow>(m_library.Symbol("DllCanUnloadNow"));
        if (canUnload != nullptr && canUnload() != S_OK) {
            return;
        }
    }
    m_library.Close();
}

} // namespace QLCOMMON
