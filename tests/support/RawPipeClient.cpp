#include "tests/support/RawPipeClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <stdexcept>

#include "platform/LocalAddress.h"
#include "win-common/pipe/NamedPipe.h"

namespace QLTEST {

namespace {

constexpr int kPatienceMs = 10000;

} // namespace

RawPipeClient::RawPipeClient(const std::filesystem::path& socketPath)
    : m_socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    const std::optional<sockaddr_un> address = QLPLATFORM::LocalAddress::Of(socketPath.string());
    if (!address || !m_socket.IsValid() ||
        ::connect(m_socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        throw std::runtime_error("cannot connect to " + socketPath.string());
    }
}

std::vector<uint8_t> RawPipeClient::Scrambled(std::vector<uint8_t> bytes, uint32_t position)
{
    const auto& table = QLCOMMON::NamedPipe::kScrambleTable;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] ^= table[(position + i) % table.size()];
    }
    return bytes;
}

void RawPipeClient::Send(const std::vector<uint8_t>& plain)
{
    SendInPieces(plain, plain.size());
}

void RawPipeClient::SendInPieces(const std::vector<uint8_t>& plain, std::size_t piece)
{
    const std::vector<uint8_t> wire = Scrambled(plain, m_written);
    m_written += static_cast<uint32_t>(wire.size());
    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t length = std::min(piece, wire.size() - at);
        const ssize_t n = ::send(m_socket.Get(), wire.data() + at, length, MSG_NOSIGNAL);
        if (n <= 0) {
            throw std::runtime_error("send failed");
        }
        at += static_cast<std::size_t>(n);
    }
}

std::vector<uint8_t> RawPipeClient::ReceiveRaw(std::size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count) {
        pollfd entry{m_socket.Get(), POLLIN, 0};
        if (::poll(&entry, 1, kPatienceMs) <= 0) {
            break;
        }
        const ssize_t n = ::recv(m_socket.Get(), bytes.data() + got, count - got, 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::vector<uint8_t> RawPipeClient::Receive(std::size_t count)
{
    std::vector<uint8_t> bytes = Scrambled(ReceiveRaw(count), m_read);
    m_read += static_cast<uint32_t>(bytes.size());
    return bytes;
}

bool RawPipeClient::ClosedByPeer()
{
    std::array<uint8_t, 4096> discard{};
    for (;;) {
        pollfd entry{m_socket.Get(), POLLIN, 0};
        if (::poll(&entry, 1, kPatienceMs) <= 0) {
            return false;
        }
        const ssize_t n = ::recv(m_socket.Get(), discard.data(), discard.size(), 0);
        if (n <= 0) {
            return true;
        }
    }
}

} // namespace QLTEST
