#include "win-common/system/SystemFacts.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "platform/HostInfo.h"
#include "tests/support/HostTree.h"
#include "tests/support/LogCapture.h"

namespace {

using QLPLATFORM::HostInfo;
using QLTEST::HostTree;

// Points the facts at a fixture machine for one test.
class SystemFactsTest : public ::testing::Test {
protected:
    void SetUp() override { HostInfo::SetCurrent(std::make_shared<const HostInfo>(m_tree.Roots())); }
    void TearDown() override { HostInfo::SetCurrent(nullptr); }

    HostTree m_tree;
    QLTEST::LogCapture m_log;
};

TEST_F(SystemFactsTest, OsTextHasTheShapeOfTheWindowsOne)
{
    const struct {
        const char* osRelease;
        const char* machine;
        const char* expected;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", "x86_64",
         "Debian GNU/Linux Win64 Version 12(Build 6.1.0-18-amd64)"},
        {"NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\n", "aarch64", "Ubuntu Win64 Version 22.04(Build 6.1.0-18-amd64)"},
        {"NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", "x86_64", "Arch Linux Win64 Version rolling(Build 6.1.0-18-amd64)"},
        {"NAME=Debian\nVERSION_ID=12\nBUILD_ID=20240101\n", "i686", "Debian Win32 Version 12(Build 6.1.0-18-amd64)"},
        {"NAME=Raspbian\nVERSION_ID=11\n", "armv7l", "Raspbian Win32 Version 11(Build 6.1.0-18-amd64)"},
    };
    for (const auto& c : cases) {
        m_tree.Write("etc/os-release", c.osRelease);
        m_tree.SetKernel("6.1.0-18-amd64", c.machine);
        std::string type;
        std::string version;
        ASSERT_TRUE(QLCOMMON::GetOSInfo(type, version)) << c.osRelease;
        EXPECT_EQ("Windows", type);
        EXPECT_EQ(c.expected, version);
    }
}

TEST_F(SystemFactsTest, OsTextWithAPartMissingChangesNothing)
{
    m_tree.SetKernel("6.1.0-18-amd64", "x86_64");
    for (const char* osRelease :
         {"VERSION_ID=12\n", "NAME=Debian\nVERSION=\"12 (bookworm)\"\n", "NAME=\nVERSION_ID=12\n"}) {
        m_tree.Write("etc/os-release", osRelease);
        std::string type = "t";
        std::string version = "v";
        EXPECT_FALSE(QLCOMMON::GetOSInfo(type, version)) << osRelease;
        EXPECT_EQ("t", type);
        EXPECT_EQ("v", version);
    }
    std::filesystem::remove(m_tree.Etc() + "/os-release");
    std::string type;
    std::string version;
    EXPECT_FALSE(QLCOMMON::GetOSInfo(type, version));
}

TEST_F(SystemFactsTest, MacListHoldsPhysicalAdaptersOnly)
{
    // Added out of index order: the list follows the interface table's order.
    m_tree.AddInterface({.name = "wlan0", .index = 4, .address = "00:50:56:ab:12:34"});
    m_tree.AddInterface({.name = "lo", .index = 1, .type = 772, .address = "00:00:00:00:00:00", .device = false});
    m_tree.AddInterface({.name = "eth0", .index = 2, .address = "0a:1b:2c:3d:4e:5f"});
    m_tree.AddInterface({.name = "vmnet8", .index = 3, .address = "00:50:56:c0:00:08"});
    m_tree.AddInterface({.name = "tap0", .index = 5, .address = "0a:00:00:00:00:01", .device = false, .tunTap = true});
    m_tree.AddInterface({.name = "br0", .index = 6, .address = "0a:00:00:00:00:02", .device = false});
    m_tree.AddInterface({.name = "tapwin", .index = 7, .address = "00:ff:12:34:56:78"});
    m_tree.AddInterface({.name = "lan1", .index = 8, .link = 2, .address = "0a:00:00:00:00:03"});
    m_tree.AddInterface({.name = "ib0",
                         .index = 9,
                         .type = 32,
                         .address = "80:00:00:48:fe:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01"});
    m_tree.AddInterface({.name = "dun0", .index = 10, .address = "44:45:53:54:00:00"});
    m_tree.AddInterface({.name = "usb0", .index = 11, .address = "02:00:00:00:00:05"});

    std::vector<std::wstring> list{L"stale"};
    ASSERT_TRUE(QLCOMMON::GetMacAddressList(list));
    EXPECT_EQ((std::vector<std::wstring>{L"0A-1B-2C-3D-4E-5F", L"00-50-56-AB-12-34", L"02-00-00-00-00-05"}), list);

    const auto has = [&](const char* level, const char* message) {
        return m_log.LinesWith({std::string("level:") + level, std::string("message : \"") + message + "\""}).size();
    };
    EXPECT_EQ(1u, has("DEBUG", "is virtual nic"));         // tap0
    EXPECT_EQ(3u, has("DEBUG", "is virtual mac address")); // vmnet8, tapwin, dun0
    EXPECT_EQ(1u, has("WARNING", "skip vmware mac address"));
    EXPECT_EQ(1u, has("WARNING", "skip TAP-Win mac address"));
    EXPECT_EQ(1u, has("WARNING", "skip DUN adapter"));
    EXPECT_EQ(1u, has("DEBUG", "not HardwareInterface address"));                  // br0
    EXPECT_EQ(1u, has("DEBUG", "not present Connector on the network interface")); // lan1
}

TEST_F(SystemFactsTest, NoAdaptersIsAnEmptyListButNoTableIsAFailure)
{
    std::vector<std::wstring> list{L"stale"};
    ASSERT_TRUE(QLCOMMON::GetMacAddressList(list));
    EXPECT_TRUE(list.empty());

    std::filesystem::remove_all(m_tree.Roots().sys + "/class/net");
    list = {L"kept"};
    EXPECT_FALSE(QLCOMMON::GetMacAddressList(list));
    EXPECT_EQ(std::vector<std::wstring>{L"kept"}, list);
    EXPECT_EQ(1u, m_log.LinesWith({"level:DEBUG", "message : \"Failed to get if_table\""}).size());
}

TEST_F(SystemFactsTest, VirtualAddressTests)
{
    const struct {
        std::array<uint8_t, 6> bytes;
        const char* line;
    } cases[] = {
        {{'D', 'E', 'S', 'T', 0, 9}, "skip DUN adapter"},
        {{0x00, 0x50, 0x56, 0xC0, 0x00, 0x01}, "skip vmware mac address"},
        {{0x00, 0xFF, 0, 0, 0, 0}, "skip TAP-Win mac address"},
        {{0, 0, 0, 0, 0, 0}, "skip all-zero address"},
        {{'D', 'E', 'S', 'T', 1, 0}, nullptr},
        {{0x00, 0x50, 0x56, 0xC0, 0x01, 0x00}, nullptr},
        {{0x00, 0xFE, 0, 0, 0, 0}, nullptr},
        {{0, 0, 0, 0, 0, 1}, nullptr},
    };
    for (const auto& c : cases) {
        QLTEST::LogCapture caseLog;
        EXPECT_EQ(c.line != nullptr, QLCOMMON::IsVirtualMacAddress(c.bytes.data()));
        const auto lines = caseLog.Lines();
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(1u, lines.size());
            EXPECT_NE(std::string::npos, lines[0].find(std::string("level:WARNING")));
            EXPECT_NE(std::string::npos, lines[0].find(std::string("message : \"") + c.line + "\""));
        }
    }
    EXPECT_FALSE(QLCOMMON::IsVirtualMacAddress(nullptr));
}

TEST(SystemFacts, HostNameIsTheKernelOne)
{
    char expected[256] = {};
    ASSERT_EQ(0, gethostname(expected, sizeof expected - 1));
    EXPECT_EQ(std::wstring(expected, expected + strlen(expected)), QLCOMMON::GetHostName());
    EXPECT_FALSE(QLCOMMON::GetHostName().empty());
}

TEST(SystemFacts, NoSecurityCenterMeansNotMonitored)
{
    for (const int32_t provider : {1, 2, 4, 16, 32, 64}) {
        int32_t health = 0;
        EXPECT_FALSE(QLCOMMON::GetAntivirusState(provider, health));
        EXPECT_EQ(1, health);
    }
}

} // namespace
