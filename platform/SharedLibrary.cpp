#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

namespace QLPLATFORM {

namespace {

// Why the library at path did not load: a bare name was not found on the
// search path; a path is missing, not ours to read, or there but no library.
int LoadError(const std::string& path)
{
    if (path.find('/') == std::string::npos) {
        return ENOENT;
    }
    if (access(path.c_str(), R_OK) == 0) {
        return ENOEXEC;
    }
    return errno;
}

} // namespace

int SharedLibrary::Open(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        dlerror(); // clears the loader's message
        return LoadError(path);
    }
    Close();
    m_handle = handle;
    return 0;
}

void* SharedLibrary::Symbol(const char* name) const
{
    return m_handle != nullptr ? dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::Close()
{
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

} // namespace QLPLATFORM
