#pragma once
#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/UniqueFd.h"

namespace QLTEST {

// Many plain connections to a local socket, as a hostile local user opens them
// to use up a server's descriptors: they never write and never read.
class SocketSwarm {
public:
    // Makes the connections one after another; throws when one cannot be made
    // within 10 seconds (a server that takes no client at all).
    SocketSwarm(const std::filesystem::path& socketPath, std::size_t count);

    std::size_t Size() const { return m_sockets.size(); }
    // The connections whose server end is still open.
    std::size_t StillOpen() const;
    // Waits until `count` connections are still open and stay so for a moment;
    // false when they did not within 10 seconds.
    bool SettlesAt(std::size_t count) const;

    // Raises this process's soft descriptor limit so that `count` more fit,
    // as far as the hard limit allows; the number that then fits.
    static std::size_t MakeRoomFor(std::size_t count);

private:
    std::vector<QLPLATFORM::UniqueFd> m_sockets;
};

} // namespace QLTEST
