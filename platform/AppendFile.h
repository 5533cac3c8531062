#pragma once
// A file that lines are appended to and that stays open between them, so that
// a line is still written when the process has no descriptor to spare. It is
// opened again when another file (or none) stands at its path, so that the
// file can be moved or removed while the program runs. A link at the path is
// never followed: its name cannot be turned into a way of appending to another
// file.

#include <sys/types.h>

#include <string>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

class AppendFile {
public:
    // 0 when the open file is the one at path, opened anew (created 0640,
    // close-on-exec) when it was not; else the errno value of the open. Not
    // safe against concurrent calls: the caller serialises.
    int OpenAt(const std::string& path);

    // Appends all of bytes to the open file; what a failed write leaves out is lost.
    void Append(const std::string& bytes) const;

private:
    UniqueFd m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace QLPLATFORM
