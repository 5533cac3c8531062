#pragma once
// Whether a service serves a pipe: a socket listens on the pipe's socket file
// in one of the folders where a client looks for it. Asked of the kernel's
// socket table (sock_diag: the listening Unix sockets with the inode of the
// file each is bound to), so that asking connects to nothing and the service
// never sees a client come and go every second. Without that table, a socket
// file counts as served.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace QLAGENTGUI {

class SocketLiveness {
public:
    // name: the pipe's name (with the service id); false for a name that has
    // no socket name.
    static bool Accepts(const std::wstring& name);

    // The device and the low 32 bits of the inode number (all the kernel's
    // table holds) of the files that listening Unix sockets are bound to; none
    // when the kernel cannot be asked.
    static std::optional<std::set<std::pair<dev_t, uint32_t>>> ListeningFiles();
};

} // namespace QLAGENTGUI
