#pragma once
#include <memory>
#include <string>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

// A listening local stream socket at a path, shared by every server end of that
// path in this process, so that clients can queue while the next server end is
// being made. A lock file beside the socket marks the owning process: another
// process cannot take the name over, and a socket and lock file left behind by a
// process that ended are taken over. A clean stop removes both.
class LocalListener {
public:
    // The listener at folder/name: the one this process already has, else a new one
    // (socket mode 0666: who may do what is decided per request, not by who may
    // connect). Null when another process serves the name or the socket cannot be
    // made.
    static std::shared_ptr<LocalListener> Acquire(const std::string& folder, const std::string& name);

    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // One waiting client without blocking (non-blocking, close-on-exec); an invalid
    // descriptor when none waits.
    UniqueFd Accept();

    const std::string& Path() const { return m_path; }

private:
    LocalListener(std::string path, UniqueFd lock, UniqueFd socket);
    static std::shared_ptr<LocalListener> Bind(const std::string& path);
    static std::string LockPath(const std::string& path);

    std::string m_path;
    UniqueFd m_lock;
    UniqueFd m_socket;
};

} // namespace QLPLATFORM
