#pragma once
// Attributes of a child process we start: it begins with no signal blocked and
// every signal at its default action, whatever this process has set (the
// service blocks its stop signals for a watcher thread).

#include <spawn.h>

namespace QLPLATFORM {

class SpawnAttributes {
public:
    // extraFlags: more posix_spawn flags, such as POSIX_SPAWN_SETSID.
    explicit SpawnAttributes(short extraFlags = 0);
    ~SpawnAttributes();
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

} // namespace QLPLATFORM
