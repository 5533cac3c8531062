#include "tests/support/LoadedLibrary.h"

#include <dlfcn.h>

namespace QLTEST {

bool StillLoaded(const char* name)
{
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

} // namespace QLTEST
