#include "platform/MachineRegistry.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(Dword(4000).data, port.data) << "a port in the store is the one to use";
    EXPECT_EQ(ini, QLTEST::FileContent(m_tree.Etc() + "/xrdp/xrdp.ini"));
}

TEST_F(MachineRegistryTest, XrdpWithoutATcpPortHasNoPortNumber)
{
    m_tree.Write("etc/xrdp/xrdp.ini", "[Globals]\nport=unix://./tmp/xrdp.socket\n");
    ASSERT_EQ(0, m_registry.CreateKey(MachineRegistry::kRdpTcpKey));
    MachineRegistry::Value port;
    EXPECT_EQ(ENOENT, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "PortNumber", port));
    ASSERT_EQ(0, m_registry.SetValue(MachineRegistry::kRdpTcpKey, "PortNumber", Dword(3389)));
    ASSERT_EQ(0, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "PortNumber", port));
    EXPECT_EQ(Dword(3389).data, port.data) << "the store's port, where xrdp has none";
}

TEST_F(MachineRegistryTest, AStoreThatCannotBeReadLeavesXrdpsPort)
{
    m_tree.Write("etc/xrdp/xrdp.ini", "[Globals]\nport=3392\n");
    std::filesystem::create_directories(m_storeFolder);
    std::ofstream(m_storeFolder + "/registry.reg") << "not a registry file\n";
    MachineRegistry::Value port;
    ASSERT_EQ(0, m_registry.GetValue(MachineRegistry::kRdpTcpKey, "PortNumber", port));
    EXPECT_EQ(Dword(3392).data, port.data);
    EXPECT_EQ(EBADMSG, m_registry.GetValue(kTerminalServer, "TSEnabled", port)) << "other values fail as before";
}

TEST(MachineRegistryFolderTest, TheProgramsStoreIsInTheServicesStateFolder)
{
    const struct {
        const char* variable;
        std::string folder;
    } cases[] = {
        {nullptr, MachineRegistry::kDefaultFolder},
        {"/var/lib/tv_agent_7", "/var/lib/tv_agent_7"},
        {"/srv/state:/srv/more", "/srv/state"},
        {"", MachineRegistry::kDefaultFolder},
        {"relative/state", MachineRegistry::kDefaultFolder},
    };
    for (const auto& c : cases) {
        if (c.variable != nullptr) {
            ::setenv("STATE_DIRECTORY", c.variable, 1);
        } else {
            ::unsetenv("STATE_DIRECTORY");
        }
        EXPECT_EQ(MachineRegistry::StateFolder(), c.folder) << (c.variable != nullptr ? c.variable : "unset");
    }
    ::unsetenv("STATE_DIRECTORY");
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
