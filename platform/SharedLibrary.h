#pragma once
// A shared library loaded at run time (dlopen: its symbols bound at once and
// kept to itself), closed when the object goes unless it is kept for good.

#include <string>

namespace QLPLATFORM {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() { Close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads a library by path, or by file name through the loader's search
    // path; one held before is closed once the new one has loaded. 0, or an errno value: the loader's own is
    // not to be relied on, so a path is looked at instead. ENOENT for a name
    // not found on the search path or a path that is not there, the access
    // check's value for a file that may not be read (EACCES, EPERM, ...), and
    // ENOEXEC for a readable file that is no library.
    int Open(const std::string& path);

    // The loader's handle, or null when none is held.
    void* Handle() const { return m_handle; }

    // The address of an exported symbol, or null (none held, or no such symbol).
    void* Symbol(const char* name) const;

    // Closes the library; nothing happens when none is held.
    void Close();

    // Leaves the library loaded for the rest of the process and lets go of it.
    void Keep() { m_handle = nullptr; }

private:
    void* m_handle = nullptr;
};

} // namespace QLPLATFORM
