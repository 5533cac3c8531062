#pragma once
// An exclusive lock on a lock file, taken without waiting and held until the
// object goes. It excludes other holders in this process and in others alike.

#include <string>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

class FileLock {
public:
    // Opens (creating it 0600, never through a link) and locks path: 0, or an
    // errno value (EWOULDBLOCK while another holder has it).
    int TryLock(const std::string& path);

private:
    UniqueFd m_fd;
};

} // namespace QLPLATFORM
