#include "platform/TcpListenTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace QLPLATFORM {

namespace {

// The kernel's number for a listening socket in the "st" column.
constexpr uint32_t kStateListen = 0x0A;

std::optional<uint32_t> Hex(const std::string& digits)
{
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char c : digits) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = (value << 4U) | digit;
    }
    return value;
}

// The address's bytes in network order. The kernel prints each 32-bit word of
// the address as it lies in memory, read as a number of the host's byte order;
// putting that number back into memory gives the bytes again on any host.
std::optional<std::vector<uint8_t>> AddressBytes(const std::string& hex)
{
    if (hex.size() != 8 && hex.size() != 32) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t word = 0; word < hex.size(); word += 8) {
        const std::optional<uint32_t> value = Hex(hex.substr(word, 8));
        if (!value) {
            return std::nullopt;
        }
        std::array<uint8_t, 4> raw{};
        std::memcpy(raw.data(), &*value, raw.size());
        bytes.insert(bytes.end(), raw.begin(), raw.end());
    }
    return bytes;
}

bool AllZero(const uint8_t* bytes, size_t count)
{
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

// Any address or a loopback address: 0.0.0.0, 127.0.0.0/8, ::, ::1, and the
// IPv4-mapped forms of the IPv4 ones.
bool ReachedFromLoopback(const std::vector<uint8_t>& address)
{
    const uint8_t* ipv4 = address.data();
    if (address.size() == 16) {
        if (AllZero(address.data(), 15) && (address[15] == 0 || address[15] == 1)) {
            return true;
        }
        if (!AllZero(address.data(), 10) || address[10] != 0xFF || address[11] != 0xFF) {
            return false;
        }
        ipv4 = address.data() + 12;
    }
    return ipv4[0] == 127 || AllZero(ipv4, 4);
}

bool RowListens(const std::string& row, uint16_t port)
{
    std::istringstream fields(row);
    std::string slot;
    std::string local;
    std::string remote;
    std::string state;
    if (!(fields >> slot >> local >> remote >> state)) {
        return false;
    }
    const size_t colon = local.find(':');
    if (colon == std::string::npos || local.size() - colon - 1 != 4) {
        return false;
    }
    const std::optional<uint32_t> rowPort = Hex(local.substr(colon + 1));
    const std::optional<uint32_t> rowState = state.size() == 2 ? Hex(state) : std::nullopt;
    if (rowPort != uint32_t{port} || rowState != kStateListen) {
        return false;
    }
    const std::optional<std::vector<uint8_t>> address = AddressBytes(local.substr(0, colon));
    return address && ReachedFromLoopback(*address);
}

} // namespace

TcpListenTable::TcpListenTable(std::string procRoot) : m_proc(std::move(procRoot))
{
}

bool TcpListenTable::Listening(uint16_t port) const
{
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        std::ifstream rows(m_proc + table);
        if (rows && TableListens(rows, port)) {
            return true;
        }
    }
    return false;
}

bool TcpListenTable::TableListens(std::istream& table, uint16_t port)
{
    std::string line;
    if (!std::getline(table, line)) {
        return false;
    }
    while (std::getline(table, line)) {
        if (RowListens(line, port)) {
            return true;
        }
    }
    return false;
}

} // namespace QLPLATFORM
