#include "platform/MachineRegistry.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/FileContent.h"
#include "tests/support/HostTree.h"

namespace {

using QLPLATFORM::RegistryFile;
constexpr auto Dword = RegistryFile::Dword;

using QLPLATFORM::MachineRegistry;

const char kTerminalServer[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server";

class MachineRegistryTest : public ::testing::Test {
protected:
    QLTEST::HostTree m_tree;
    std::string m_storeFolder = std::filesystem::path(m_tree.Etc()).parent_path() / "var";
    MachineRegistry m_registry{m_storeFolder, m_tree.Etc()};
};

TEST_F(MachineRegistryTest, TheRdpKeyIsXrdpsWhenItIsInstalled)
{
    const std::string ini = "[Globals]\nport=tcp://.:3390\nsecurity_layer=negotiate\n";
    m_tree.Write("etc/xrdp/xrdp.ini", ini);

    for (const char* key : {MachineRegistry::kRdpTcpKey, kTerminalServer, "SYSTEM",
                            "system\\currentcontrolset\\control\\terminal server\\winstations\\rdp-tcp"}) {
        EXPECT_EQ(0, m_registry.KeyExists(key)) << key;
    }
    EXPECT_EQ(ENOENT, m_registry.KeyExists("SYSTEM\\CurrentControlSet\\Control\\Terminal"));

    MachineRegistry::Value port;
    ASSERT_EQ(0, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "PortNumber", port));
    EXPECT_EQ(Dword(3390).data, port.data);
    EXPECT_EQ(QLPLATFORM::RegistryFile::TYPE_DWORD, port.type);

    // The agent's own Remote Desktop writes land in the store, never in xrdp's file.
    ASSERT_EQ(0, m_registry.SetValue(MachineRegistry::kRdpTcpKey, "UserAuthentication", Dword(0)));
    ASSERT_EQ(0, m_registry.SetValue(MachineRegistry::kRdpTcpKey, "PortNumber", Dword(4000)));
    MachineRegistry::Value stored;
    ASSERT_EQ(0, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "UserAuthentication", stored));
    EXPECT_EQ(Dword(0).data, stored.data);
    ASSERT_EQ(0, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "PortNumber", port));
    EXPECT_EQ(Dword(3390).data, port.data) << "xrdp's own port still counts";
    EXPECT_EQ(ini, QLTEST::FileContent(m_tree.Etc() + "/xrdp/xrdp.ini"));
}

TEST_F(MachineRegistryTest, XrdpWithoutATcpPortHasNoPortNumber)
{
    m_tree.Write("etc/xrdp/xrdp.ini", "[Globals]\nport=unix://./tmp/xrdp.socket\n");
    ASSERT_EQ(0, m_registry.CreateKey(MachineRegistry::kRdpTcpKey));
    ASSERT_EQ(0, m_registry.SetValue(MachineRegistry::kRdpTcpKey, "PortNumber", Dword(3389)));
    MachineRegistry::Value port;
    EXPECT_EQ(ENOENT, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "PortNumber", port));
}

TEST_F(MachineRegistryTest, WithoutXrdpOnlyTheStoreCounts)
{
    MachineRegistry::Value value;
    EXPECT_EQ(ENOENT, m_registry.KeyExists(MachineRegistry::kRdpTcpKey));
    EXPECT_EQ(ENOENT, m_registry.SetValue(MachineRegistry::kRdpTcpKey, "UserAuthentication", Dword(0)));
    EXPECT_EQ(ENOENT, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "PortNumber", value));

    ASSERT_EQ(0, m_registry.CreateKey(MachineRegistry::kRdpTcpKey));
    ASSERT_EQ(0, m_registry.SetValue(MachineRegistry::kRdpTcpKey, "PortNumber", Dword(3391)));
    ASSERT_EQ(0, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "PortNumber", value));
    EXPECT_EQ(Dword(3391).data, value.data);
    EXPECT_EQ(0, m_registry.DeleteKey(kTerminalServer));
    EXPECT_EQ(ENOENT, m_registry.KeyExists(MachineRegistry::kRdpTcpKey));
}

} // namespace
