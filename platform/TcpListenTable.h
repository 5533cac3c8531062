#pragma once
// The machine's listening TCP sockets as the kernel lists them in
// <proc>/net/tcp and <proc>/net/tcp6. Only sockets that a connection to the
// loopback address reaches count: bound to any address or to a loopback
// address, in either family (an IPv6 socket on "::" also takes IPv4
// connections unless it is IPv6-only, which the table does not show). The
// /proc folder is a constructor argument so that tests can read fixture trees.

#include <cstdint>
#include <istream>
#include <string>

namespace QLPLATFORM {

class TcpListenTable {
public:
    explicit TcpListenTable(std::string procRoot = "/proc");

    // Whether such a socket listens on the port. A table that cannot be opened
    // lists nothing. Throws std::bad_alloc when memory runs out.
    bool Listening(uint16_t port) const;

    // Whether the rows of one table (its heading line first, as the kernel
    // writes it) hold such a listener; rows that cannot be read are skipped.
    static bool TableListens(std::istream& table, uint16_t port);

private:
    std::string m_proc;
};

} // namespace QLPLATFORM
