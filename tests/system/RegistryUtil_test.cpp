#include "win-common/system/RegistryUtil.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "platform/MachineRegistry.h"
#include "tests/support/HostTree.h"
#include "win-common/error/WinErrors.h"

namespace {

using QLCOMMON::RegistryUtil;
using QLPLATFORM::MachineRegistry;
using QLPLATFORM::RegistryFile;

const wchar_t kRdpTcp[] = L"SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp";
const char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const wchar_t kVersionKeyW[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Points the helper at a machine registry in a fixture tree for one test.
class RegistryUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_registry = std::make_shared<MachineRegistry>(
            (std::filesystem::path(m_tree.Etc()).parent_path() / "var").string(), m_tree.Etc());
        MachineRegistry::SetCurrent(m_registry);
        ASSERT_EQ(0, m_registry->CreateKey(kVersionKey));
    }
    void TearDown() override { MachineRegistry::SetCurrent(nullptr); }

    void Store(const char* name, uint32_t type, std::vector<uint8_t> data)
    {
        ASSERT_EQ(0, m_registry->SetValue(kVersionKey, name, RegistryFile::Value{type, std::move(data)}));
    }

    QLTEST::HostTree m_tree;
    std::shared_ptr<MachineRegistry> m_registry;
};

TEST_F(RegistryUtilTest, DwordsAreWrittenUnderExistingKeysOnly)
{
    EXPECT_EQ(QLCOMMON::ERROR_FILE_NOT_FOUND, RegistryUtil::SetRegDword(kRdpTcp, L"UserAuthentication", 0));
    EXPECT_EQ(ENOENT,
              m_registry->KeyExists("SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp"));

    EXPECT_EQ(QLCOMMON::ERROR_SUCCESS, RegistryUtil::SetRegDword(kVersionKeyW, L"UBR", 3007));
    uint32_t value = 0;
    EXPECT_TRUE(RegistryUtil::GetRegDword(kVersionKeyW, L"UBR", &value));
    EXPECT_EQ(3007u, value);
    RegistryFile::Value stored;
    ASSERT_EQ(0, m_registry->GetValue(kVersionKey, "UBR", stored));
    EXPECT_EQ(RegistryFile::TYPE_DWORD, stored.type);
}

TEST_F(RegistryUtilTest, DwordReadsTakeUpToFourBytesOfAnyType)
{
    Store("qword", RegistryFile::TYPE_QWORD, {1, 0, 0, 0, 0, 0, 0, 0});
    Store("binary4", RegistryFile::TYPE_BINARY, {0x78, 0x56, 0x34, 0x12});
    Store("short", RegistryFile::TYPE_BINARY, {0xCD, 0xAB});
    uint32_t value = 0xDEADBEEF;
    EXPECT_FALSE(RegistryUtil::GetRegDword(kVersionKeyW, L"qword", &value));
    EXPECT_FALSE(RegistryUtil::GetRegDword(kVersionKeyW, L"missing", &value));
    EXPECT_FALSE(RegistryUtil::GetRegDword(L"SOFTWARE\\Missing", L"qword", &value));
    EXPECT_FALSE(RegistryUtil::GetRegDword(kVersionKeyW, L"binary4", nullptr));
    EXPECT_EQ(0xDEADBEEFu, value) << "a failed read leaves the output alone";
    EXPECT_TRUE(RegistryUtil::GetRegDword(kVersionKeyW, L"short", &value));
    EXPECT_EQ(0xDEADABCDu, value) << "only the bytes read are replaced";
    EXPECT_TRUE(RegistryUtil::GetRegDword(kVersionKeyW, L"binary4", &value));
    EXPECT_EQ(0x12345678u, value);
}

TEST_F(RegistryUtilTest, TextsLoseOneUnitForTheirTerminator)
{
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        std::wstring expected;
    } cases[] = {
        {"terminated", {'a', 0, 'b', 0, 'c', 0, 0, 0}, L"abc"},
        {"unterminated", {'a', 0, 'b', 0, 'c', 0}, L"ab"},
        {"empty", {0, 0}, L""},
        {"one byte", {'a'}, L""},
        {"no data", {}, L""},
        {"beyond BMP", {'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}, L"a\U0001F600"},
        {"Japanese", {0xE5, 0x65, 0x2C, 0x67, 0x9E, 0x8A, 0, 0}, L"\u65E5\u672C\u8A9E"},
    };
    for (const auto& c : cases) {
        Store(c.name, RegistryFile::TYPE_SZ, c.data);
        std::wstring text = L"old";
        EXPECT_TRUE(RegistryUtil::GetRegInfo(kVersionKeyW, std::wstring(c.name, c.name + strlen(c.name)), &text))
            << c.name;
        EXPECT_EQ(c.expected, text) << c.name;
    }
}

TEST_F(RegistryUtilTest, TextReadsWithoutOutputTellWhetherTheValueExists)
{
    Store("ProductName", RegistryFile::TYPE_SZ, {'W', 0, 0, 0});
    EXPECT_TRUE(RegistryUtil::GetRegInfo(kVersionKeyW, L"ProductName", nullptr));
    EXPECT_TRUE(RegistryUtil::GetRegInfo(kVersionKeyW, L"productname", nullptr));
    EXPECT_FALSE(RegistryUtil::GetRegInfo(kVersionKeyW, L"DisplayVersion", nullptr));
    std::wstring text = L"unchanged";
    EXPECT_FALSE(RegistryUtil::GetRegInfo(L"SOFTWARE\\Nowhere", L"ProductName", &text));
    EXPECT_EQ(L"unchanged", text);
}

TEST_F(RegistryUtilTest, RemoteDesktopValuesComeFromXrdp)
{
    m_tree.Write("etc/xrdp/xrdp.ini", "[Globals]\nport=3390\n");
    uint32_t port = 0;
    EXPECT_TRUE(RegistryUtil::GetRegDword(kRdpTcp, L"PortNumber", &port));
    EXPECT_EQ(3390u, port);
    // The service's start-up writes succeed, into the store only.
    EXPECT_EQ(QLCOMMON::ERROR_SUCCESS, RegistryUtil::SetRegDword(kRdpTcp, L"UserAuthentication", 0));
    EXPECT_EQ(QLCOMMON::ERROR_SUCCESS, RegistryUtil::SetRegDword(kRdpTcp, L"SecurityLayer", 1));
    uint32_t layer = 0;
    EXPECT_TRUE(RegistryUtil::GetRegDword(kRdpTcp, L"SecurityLayer", &layer));
    EXPECT_EQ(1u, layer);
    uint32_t denied = 7;
    EXPECT_FALSE(RegistryUtil::GetRegDword(L"SYSTEM\\CurrentControlSet\\Control\\Terminal Server",
                                           L"fDenyTSConnections", &denied));
}

TEST_F(RegistryUtilTest, AnUnreadableStoreFailsWithItsOwnNumber)
{
    const std::filesystem::path file = std::filesystem::path(m_tree.Etc()).parent_path() / "var" / "registry.reg";
    std::ofstream(file, std::ios::trunc) << "[A]\nbroken\n";
    EXPECT_EQ(QLCOMMON::ERROR_REGISTRY_CORRUPT, RegistryUtil::SetRegDword(kVersionKeyW, L"UBR", 1));
    uint32_t value = 0;
    EXPECT_FALSE(RegistryUtil::GetRegDword(kVersionKeyW, L"UBR", &value));
}

} // namespace
