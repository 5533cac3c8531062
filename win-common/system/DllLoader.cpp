#include "win-common/system/DllLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "win-common/error/WinErrors.h"
#include "win-common/log/Logger.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

namespace {

// The Win32 number LoadLibrary would have given. The loader's errno is not to
// be relied on, so a path is looked at: missing, not ours to read, or there
// but no library. A bare name that failed was not found on the search path.
uint32_t LoadError(const std::string& path)
{
    if (path.find('/') == std::string::npos) {
        return ERROR_MOD_NOT_FOUND;
    }
    if (access(path.c_str(), R_OK) == 0) {
        return ERROR_BAD_EXE_FORMAT;
    }
    return (errno == EACCES || errno == EPERM) ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND;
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
}

bool DllLoader::Load(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        dlerror(); // clears the loader's message
        Logger::WriteRecord(LOG_WARNING, LogRecord("Failed to Load dll")
                                             .Add(L"path", StringUtils::StringToWstring(path))
                                             .Add("error", LoadError(path)));
        return false;
    }
    m_module = module;
    return true;
}

void DllLoader::Free()
{
    if (m_module == nullptr) {
        return;
    }
    if (m_unloadCheck) {
        using CanUnloadNow = int32_t (*)();
        const auto canUnload = reinterpret_cast<CanUnloadNow>(dlsym(m_module, "DllCanUnloadNow"));
        if (canUnload != nullptr && canUnload() != S_OK) {
            return;
        }
    }
    dlclose(m_module);
    m_module = nullptr;
}

} // namespace QLCOMMON
