#pragma once
// What the running process is: its program file, its user, the calling thread.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace QLPLATFORM {

class ThisProcess {
public:
    // The full path of the running program (/proc/self/exe); empty when it
    // cannot be read or is longer than any path the system takes.
    static std::string ExecutablePath();

    // The effective user: the one whose rights file access is judged by.
    static uid_t EffectiveUser();

    // The kernel's id of the calling thread.
    static uint64_t ThreadId();
};

} // namespace QLPLATFORM
