#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

#include "grpc/GRPCRequestFactory.h"
#include "net/ProxyInfo.h"
#include "util/Exception.h"

extern char** environ;

namespace {

// The development gateway as a child process with its standard input and output.
class DevGatewayProcess {
public:
    DevGatewayProcess()
    {
        const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
                             "ql-dev-gateway";
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        const int spawned = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        m_output = out[0];
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + path);
        }
    }

    ~DevGatewayProcess()
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        close(m_input);
        close(m_output);
    }

    void Send(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(write(m_input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next line that begins with the prefix, skipping others; empty after 10 s.
    std::string WaitForLine(const std::string& prefix)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0) {
                    return line;
                }
            }
            pollfd ready{m_output, POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) {
                char buffer[512];
                const ssize_t got = read(m_output, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                m_pending.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return std::string();
    }

private:
    pid_t m_pid = 0;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
};

TEST(DevGatewayTest, AgentRequestsWorkAgainstTheDevelopmentGateway)
{
    DevGatewayProcess gateway;
    const std::string listening = gateway.WaitForLine("listening ");
    ASSERT_FALSE(listening.empty());
    const std::string uri = listening.substr(10);

    QLCOMMON::GRPCRequestFactory factory;
    auto base = factory.CreateBaseConnectionAgent(uri, QLCOMMON::ProxyInfo(), "secret-token", "base-1", "pc", "group",
                                                  "alice");
    base->Start();
    const std::string described = gateway.WaitForLine("call AgentBaseConnection");
    EXPECT_NE(described.find("base_connection_session_id=base-1"), std::string::npos);
    EXPECT_NE(described.find("authorization-length=12"), std::string::npos);
    EXPECT_EQ(described.find("secret-token"), std::string::npos);

    gateway.Send("start 3389 remote-9 AWSALB=dev 500");
    QLCOMMON::BaseConnectionRequest request;
    base->Read(&request);
    const auto& start = std::get<QLCOMMON::StartRemoteRequest>(request);
    EXPECT_EQ(start.dst_port, 3389);
    EXPECT_EQ(start.remote_connection_session_id, "remote-9");
    EXPECT_EQ(start.sticky_session, "AWSALB=dev");
    EXPECT_EQ(start.max_bitrate, 500u);

    auto remote = factory.CreateRemoteConnectionAgent(QLCOMMON::ProxyInfo(), start.sticky_session, "base-1",
                                                      start.remote_connection_session_id, "alice");
    remote->Start();
    remote->Write("echo me", 7);
    ASSERT_EQ(remote->Read(), 7u);
    char echoed[7];
    ASSERT_TRUE(remote->GetData(echoed, sizeof echoed));
    EXPECT_EQ(std::string(echoed, 7), "echo me");

    gateway.Send("end 16 token expired");
    try {
        base->Read(nullptr);
        ADD_FAILURE() << "read succeeded";
    } catch (const QLCOMMON::Exception& e) {
        EXPECT_EQ(e.GetValue(), -92);
    }
    remote->Stop();
}

} // namespace
