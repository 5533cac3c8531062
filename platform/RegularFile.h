#pragma once
// A regular file opened for reading, never through a link, for a reader that
// takes the descriptor itself (a stream of a crypto library, for example).

#include <string>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

class RegularFile {
public:
    // 0, or an errno value: the open's (ELOOP for a link at the path, ENOENT
    // for a missing file), the status query's, or EINVAL when what is there
    // is not a regular file. A file held before is closed first.
    int Open(const std::string& path);

    // The open file (close-on-exec), or -1.
    int Descriptor() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
};

} // namespace QLPLATFORM
