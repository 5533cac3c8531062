#pragma once
// A downloaded file written in the process's private temporary folder: made
// anew (an old entry of its name, a planted link included, is removed first,
// and nothing is followed), written whole, synced to disk, and only at the end
// made executable, for its owner only.

#include <cstddef>
#include <string>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

class InstallerFile {
public:
    // Each returns 0 or an errno value.
    int Create(const std::string& path);
    int Write(const unsigned char* data, size_t size);
    int Sync();
    int MakeExecutable();
    int Close() { return m_fd.IsValid() ? m_fd.Close() : 0; }

private:
    UniqueFd m_fd;
};

} // namespace QLPLATFORM
