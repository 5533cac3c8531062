#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/UniqueFd.h"

namespace QLTEST {

// A client of a pipe's socket that speaks bytes, not messages: it scrambles and
// unscrambles with its own running counts, so a test can see the wire and send
// frames the programs would never make, in pieces of its choice.
class RawPipeClient {
public:
    // Connects to the socket; throws when it cannot.
    explicit RawPipeClient(const std::filesystem::path& socketPath);

    // Sends the bytes scrambled from the running write count.
    void Send(const std::vector<uint8_t>& plain);
    // Sends them one send call per piece of the given length.
    void SendInPieces(const std::vector<uint8_t>& plain, std::size_t piece);
    // Exactly count bytes as they are on the wire (fewer when the other end closed,
    // or nothing came for 10 seconds).
    std::vector<uint8_t> ReceiveRaw(std::size_t count);
    // As ReceiveRaw, unscrambled from the running read count.
    std::vector<uint8_t> Receive(std::size_t count);
    void Close() { m_socket.Reset(); }
    // True once the other end has closed the connection (bytes still coming are
    // passed over); false when it stays open for 10 seconds.
    bool ClosedByPeer();

    // The bytes as the pipe puts them on the wire, from table position `position`.
    static std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes, uint32_t position);

private:
    QLPLATFORM::UniqueFd m_socket;
    uint32_t m_written = 0;
    uint32_t m_read = 0;
};

} // namespace QLTEST
