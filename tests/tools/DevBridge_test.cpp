// The development gateway's bridge with the real agent: a TCP client of the
// bridge port reaches a port of the PC through the agent's relay, byte for byte,
// and its close ends the agent's relay. The agent runs with a settings file that
// the settings tool wrote, logs in to the gateway's login server and holds its
// base connection, as the README's run command shows a newcomer.

#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/TcpClient.h"
#include "tests/support/TcpEchoServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using QLTEST::AgentProcess;

// The text after the first space of an event line ("login http://...").
std::string Argument(const std::string& line)
{
    return line.substr(line.find(' ') + 1);
}

// Bytes that differ at every offset, so that a lost or repeated piece shows.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    }
    return bytes;
}

// The settings tool's file for the agent's folder, pointed at the gateway's login server.
void WriteSettings(const fs::path& folder, const std::string& loginUri)
{
    AgentProcess settings(QL_DEV_SETTINGS_PROGRAM,
                          {folder.string(), "QLCoreAPIUri=" + loginUri, "Name=dev@example.com", "AutoLogin=1",
                           "LogLevel=5", "CheckLocalServer=0"},
                          {}, true);
    settings.Write("dev-password\n");
    settings.CloseInput();
    EXPECT_EQ(settings.Wait(), 0);
}

TEST(DevBridgeTest, AClientOfTheBridgeReachesALocalPortThroughTheAgent)
{
    QLTEST::AgentFolder folder(QL_TV_AGENT_PROGRAM);
    QLTEST::TcpEchoServer local;
    AgentProcess gateway(QL_DEV_GATEWAY_PROGRAM, {"--login", "--bridge", "0:" + std::to_string(local.Port())}, {},
                         true);
    const std::string loginUri = Argument(gateway.WaitForLine("login "));
    const std::string bridge = gateway.WaitForLine("bridge ");
    ASSERT_FALSE(bridge.empty());
    const auto port = static_cast<uint16_t>(std::stoi(bridge.substr(bridge.find(':') + 1)));

    // Before an agent holds a base connection, a client is turned away.
    {
        QLTEST::TcpClient early(port);
        EXPECT_TRUE(early.WaitEnded());
        EXPECT_FALSE(gateway.WaitForLine("bridge-1: no base connection").empty());
    }

    WriteSettings(folder.Folder(), loginUri);
    AgentProcess agent(folder.Program(), {"/run_as_app", "/service_id", folder.ServiceId()}, folder.Environment());
    ASSERT_NE(gateway.WaitForLine("call AgentBaseConnection", 30s).find("account_name=dev@example.com"),
              std::string::npos);

    QLTEST::TcpClient client(port);
    EXPECT_EQ(gateway.WaitForLine("bridge-2: start-remote", 30s),
              "bridge-2: start-remote sent for port " + std::to_string(local.Port()));
    ASSERT_EQ(gateway.WaitForLine("bridge-2: ", 30s), "bridge-2: relay bound");
    std::size_t total = 0;
    for (const std::size_t size : {std::size_t{1}, std::size_t{1000}, std::size_t{65543}, std::size_t{4} << 20}) {
        const std::string bytes = Pattern(size);
        std::thread sender([&] { EXPECT_TRUE(client.Send(bytes)); });
        EXPECT_TRUE(client.Receive(size) == bytes) << size << " bytes did not come back as sent";
        sender.join();
        total += size;
    }

    // The client's close ends the gateway's call, and the agent ends its relay.
    client.Close();
    const std::string count = std::to_string(total);
    EXPECT_EQ(gateway.WaitForLine("bridge-2: ended"),
              "bridge-2: ended, " + count + " bytes to the agent, " + count + " bytes from the agent");
    for (int i = 0; i < 2000 && folder.Log().find("RemoteConnection Removed.") == std::string::npos; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    // Lines of the log that are the same in every language.
    const std::string text = folder.Log();
    for (const char* line : {"\"login successfully.\"", "\"Connected to ql-gateway.\"",
                             "start remote: sticky-session = AWSALB=ql-dev-bridge, remote-id = bridge-2",
                             "\"RemoteConnection Removed.\""}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("dev-password"), std::string::npos);

    // The other way round: the local port's end reaches the bridge's client.
    QLTEST::TcpClient second(port);
    ASSERT_EQ(gateway.WaitForLine("bridge-3: relay bound", 30s), "bridge-3: relay bound");
    EXPECT_TRUE(second.Send("ping\n"));
    EXPECT_EQ(second.Receive(5), "ping\n");
    local.DropConnections(false);
    EXPECT_TRUE(second.WaitEnded());
    EXPECT_EQ(gateway.WaitForLine("bridge-3: ended"), "bridge-3: ended, 5 bytes to the agent, 5 bytes from the agent");

    agent.Signal(SIGTERM);
    EXPECT_EQ(agent.Wait(), 0);
    gateway.Signal(SIGTERM);
    EXPECT_EQ(gateway.Wait(), 0);
}

} // namespace
