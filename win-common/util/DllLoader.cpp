#include "util/DllLoader.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdint>

#include "log/Logger.h"
#include "text/StringUtils.h"
#include "util/WinErrors.h"

namespace QLCOMMON {

namespace {

// The Win32 number LoadLibrary would have given for what the loader met.
uint32_t LoadError(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD: return ERROR_BAD_EXE_FORMAT;
    default: return ERROR_MOD_NOT_FOUND;
    }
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
    errno = 0;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const int error = errno;
        dlerror();  // clears the loader's message
        Logger::WriteRecord(LOG_WARNING, LogRecord("Failed to Load dll")
                                             .Add(L"path", StringUtils::StringToWstring(path))
                                             .Add("error", LoadError(error)));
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
