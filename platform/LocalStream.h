#pragma once
// A local stream socket of ours (a socket in the file system), non-blocking
// and close-on-exec: the client end that connects to a socket path, or an end
// a listener accepted.

#include <string>

#include "platform/StreamSocket.h"

namespace QLPLATFORM {

class LocalStream : public StreamSocket {
public:
    LocalStream() = default;
    // An accepted end, already non-blocking.
    explicit LocalStream(UniqueFd fd) : StreamSocket(std::move(fd)) {}

    // Whether the path fits in a socket address.
    static bool Fits(const std::string& path);

    // A new socket: 0 or the errno value; a failed open holds none.
    int Open();
    // Connects to the socket at path without waiting: 0 or the errno value
    // (ENAMETOOLONG for a path that cannot name a socket, EAGAIN while the server's
    // queue is full).
    int Connect(const std::string& path) const;
};

} // namespace QLPLATFORM
