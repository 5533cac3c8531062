#include "platform/HostInfo.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/HostTree.h"

namespace {

using QLPLATFORM::HostInfo;
using QLTEST::HostTree;

TEST(HostInfo, ReadsOsReleaseAsTheShellWould)
{
    HostTree tree;
    tree.Write("etc/os-release", "# comment line\n"
                                 "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                 "\n"
                                 "NAME=\"Debian GNU/Linux\"\r\n"
                                 "VERSION_ID=\"12\"\n"
                                 "ID=debian\n"
                                 "VARIANT='Server \"edition\"'\n"
                                 "QUOTED=\"a \\\"b\\\" \\\\c\"\n"
                                 "not a field\n");
    std::map<std::string, std::string> fields;
    ASSERT_TRUE(HostInfo(tree.Roots()).ReadOsRelease(fields));
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm)", fields["PRETTY_NAME"]);
    EXPECT_EQ("Debian GNU/Linux", fields["NAME"]);
    EXPECT_EQ("12", fields["VERSION_ID"]);
    EXPECT_EQ("debian", fields["ID"]);
    EXPECT_EQ("Server \"edition\"", fields["VARIANT"]);
    EXPECT_EQ("a \"b\" \\c", fields["QUOTED"]);
    EXPECT_EQ(6u, fields.size());
}

TEST(HostInfo, MissingOsReleaseLeavesTheFieldsAlone)
{
    HostTree tree;
    std::map<std::string, std::string> fields{{"KEEP", "1"}};
    EXPECT_FALSE(HostInfo(tree.Roots()).ReadOsRelease(fields));
    EXPECT_EQ(1u, fields.count("KEEP"));
}

TEST(HostInfo, KernelNamesComeFromProc)
{
    HostTree tree;
    tree.SetKernel("6.1.0-18-amd64", "aarch64");
    const HostInfo host(tree.Roots());
    EXPECT_EQ("6.1.0-18-amd64", host.KernelRelease());
    EXPECT_EQ("aarch64", host.Machine());
}

TEST(HostInfo, HostNameIsTheKernelOne)
{
    char expected[256] = {};
    ASSERT_EQ(0, gethostname(expected, sizeof expected - 1));
    EXPECT_EQ(std::string(expected), HostInfo::HostName());
    EXPECT_FALSE(HostInfo::HostName().empty());
}

TEST(HostInfo, ListsInterfacesInIndexOrderWithTheirFacts)
{
    HostTree tree;
    tree.AddInterface({.name = "wlan0", .index = 3, .address = "0a:1b:2c:3d:4e:5f"});
    tree.AddInterface({.name = "lo", .index = 1, .type = 772, .address = "00:00:00:00:00:00", .device = false});
    tree.AddInterface({.name = "tap0", .index = 2, .address = "be:ef:00:11:22:33", .device = false, .tunTap = true});
    tree.AddInterface({.name = "lan1", .index = 4, .link = 3, .address = "garbage"});

    std::vector<HostInfo::NetInterface> rows;
    ASSERT_TRUE(HostInfo(tree.Roots()).ListInterfaces(rows));
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ("lo", rows[0].name);
    EXPECT_EQ(772, rows[0].type);
    EXPECT_FALSE(rows[0].hasDevice);

    EXPECT_EQ("tap0", rows[1].name);
    EXPECT_TRUE(rows[1].isTunTap);

    EXPECT_EQ("wlan0", rows[2].name);
    EXPECT_EQ(3, rows[2].index);
    EXPECT_EQ(3, rows[2].link);
    EXPECT_EQ(HostInfo::ARPHRD_ETHER, rows[2].type);
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}), rows[2].address);
    EXPECT_TRUE(rows[2].hasDevice);
    EXPECT_FALSE(rows[2].isTunTap);

    EXPECT_EQ("lan1", rows[3].name);
    EXPECT_EQ(3, rows[3].link);
    EXPECT_TRUE(rows[3].address.empty()) << "an unreadable address gives no bytes";
}

TEST(HostInfo, MissingInterfaceTableLeavesTheListAlone)
{
    HostInfo::Roots roots = HostTree().Roots();
    roots.sys = "/nonexistent-sys";
    std::vector<HostInfo::NetInterface> rows(2);
    EXPECT_FALSE(HostInfo(roots).ListInterfaces(rows));
    EXPECT_EQ(2u, rows.size());
}

} // namespace
