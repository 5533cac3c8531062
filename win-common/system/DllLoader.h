#pragma once
// Owns one shared library loaded at run time and frees it when done. Belongs to
// the function that made it; not shared between threads.

#include <string>

#include "platform/SharedLibrary.h"

namespace QLCOMMON {

class DllLoader {
public:
    // A non-empty path is loaded at once, as by Load. With unloadCheck, Free
    // first asks the library's "DllCanUnloadNow" export, when it has one.
    explicit DllLoader(const std::string& path = {}, bool unloadCheck = false);
    ~DllLoader();
    DllLoader(const DllLoader&) = delete;
    DllLoader& operator=(const DllLoader&) = delete;

    // Loads a library by path, or by file name through the loader's search
    // path. An empty path gives false and nothing else; a failure is logged
    // ("Failed to Load dll" with the path and a Win32 error number).
    bool Load(const std::string& path);

    // Frees the library; nothing happens when none is held. With the unload
    // check, a library whose DllCanUnloadNow answers other than S_OK stays.
    void Free();

    // The handle for symbol look-ups (dlsym), or null.
    void* GetModule() const { return m_library.Handle(); }

private:
    QLPLATFORM::SharedLibrary m_library;
    bool m_unloadCheck;
};

} // namespace QLCOMMON
