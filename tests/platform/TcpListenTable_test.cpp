#include "platform/TcpListenTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <system_error>

#include "tests/support/BoundTcpSocket.h"
#include "tests/support/HostTree.h"

namespace {

using QLPLATFORM::TcpListenTable;

// The rows below are written as a little-endian host's kernel writes them.
static_assert(std::endian::native == std::endian::little);

const char kTcpHeading[] = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
                           "inode\n";
const char kTcp6Heading[] = "  sl  local_address                         remote_address                        st "
                            "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::string Row(const std::string& local, const std::string& state)
{
    const std::string remote = local.size() == 13 ? "00000000:0000" : std::string(32, '0') + ":0000";
    return "   0: " + local + " " + remote + " " + state +
           " 00000000:00000000 00:00000000 00000000     0        0 3416284 1 0000000000000000 100 0 0 10 0\n";
}

bool Listens(const std::string& heading, const std::string& row, uint16_t port)
{
    std::istringstream table(heading + row);
    return TcpListenTable::TableListens(table, port);
}

TEST(TcpListenTableTest, CountsListenersThatLoopbackConnectionsReach)
{
    const struct {
        const char* what;
        std::string local;
        std::string state;
        bool listens;
    } cases[] = {
        {"IPv4 any address", "00000000:0D3D", "0A", true},
        {"IPv4 loopback", "0100007F:0D3D", "0A", true},
        {"elsewhere in 127.0.0.0/8", "0302017F:0D3D", "0A", true},
        {"lower-case hex", "0100007f:0d3d", "0A", true},
        {"IPv6 any address (xrdp's default)", "00000000000000000000000000000000:0D3D", "0A", true},
        {"IPv6 loopback", "00000000000000000000000001000000:0D3D", "0A", true},
        {"IPv4-mapped loopback", "0000000000000000FFFF00000100007F:0D3D", "0A", true},
        {"IPv4-mapped any address", "0000000000000000FFFF000000000000:0D3D", "0A", true},
        {"another IPv4 address", "0501A8C0:0D3D", "0A", false},
        {"another IPv6 address", "000080FE000000000000000001000000:0D3D", "0A", false},
        {"IPv4-mapped other address", "0000000000000000FFFF00000501A8C0:0D3D", "0A", false},
        {"another port", "00000000:0D3E", "0A", false},
        {"established, not listening", "0100007F:0D3D", "01", false},
        {"bound, closed", "0100007F:0D3D", "07", false},
        {"address too short", "0000000:0D3D", "0A", false},
        {"port too long", "00000000:00D3D", "0A", false},
        {"no port", "00000000", "0A", false},
        {"not hex", "0000000G:0D3D", "0A", false},
        {"state not hex", "00000000:0D3D", "0Z", false},
    };
    for (const auto& c : cases) {
        const std::string& heading = c.local.size() > 20 ? kTcp6Heading : kTcpHeading;
        EXPECT_EQ(Listens(heading, Row(c.local, c.state), 3389), c.listens) << c.what;
    }
}

TEST(TcpListenTableTest, SkipsTheHeadingAndRowsThatCannotBeRead)
{
    EXPECT_FALSE(Listens("", "", 3389));
    EXPECT_FALSE(Listens(Row("00000000:0D3D", "0A"), "", 3389)) << "the first line is the heading";
    EXPECT_FALSE(Listens(kTcpHeading, "   0: 00000000:0D3D 00000000:0000\n", 3389)) << "no state";
    EXPECT_TRUE(Listens(kTcpHeading, "garbage\n\n   0:\n" + Row("00000000:0D3D", "0A"), 3389));
    EXPECT_TRUE(Listens(kTcpHeading, Row("0100007F:0016", "0A") + Row("00000000:FFFF", "0A"), 65535));
}

TEST(TcpListenTableTest, ReadsBothTablesOfAProcTree)
{
    QLTEST::HostTree tree;
    const TcpListenTable table(tree.Roots().proc);
    EXPECT_FALSE(table.Listening(3389)) << "no tables: nothing listens";
    tree.Write("proc/net/tcp", kTcpHeading + Row("0100007F:0D3D", "0A"));
    tree.Write("proc/net/tcp6", kTcp6Heading + Row("00000000000000000000000000000000:0D3E", "0A"));
    EXPECT_TRUE(table.Listening(3389));
    EXPECT_TRUE(table.Listening(3390)) << "found in the IPv6 table";
    EXPECT_FALSE(table.Listening(3391));
}

// The running system's tables, as the kernel keeps them.
TEST(TcpListenTableTest, FindsRealListenersUntilTheyClose)
{
    const TcpListenTable table;
    for (const char* address : {"127.0.0.1", "0.0.0.0", "::", "::1"}) {
        std::optional<QLTEST::BoundTcpSocket> listener;
        try {
            listener.emplace(address);
        } catch (const std::system_error& e) {
            // Machines without IPv6 have no "::".
            std::cout << "[ SKIPPED  ] " << address << ": " << e.what() << "\n";
            continue;
        }
        const uint16_t port = listener->Port();
        EXPECT_TRUE(table.Listening(port)) << address;
        listener->Close();
        EXPECT_FALSE(table.Listening(port)) << address << " after its close";
    }
    const QLTEST::BoundTcpSocket boundOnly("127.0.0.1", false);
    EXPECT_FALSE(table.Listening(boundOnly.Port())) << "bound but not listening";
}

} // namespace
