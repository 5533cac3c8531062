// The service, its proxy script helper and the TLS library under the lines of
// the unit that "/install" writes, as far as a process can put itself under
// them without systemd (ql-unit-sandbox): the descriptor limit, the
// capabilities, no new privileges, and the system call filters, among them no
// memory that is both writable and executable.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "agent/ServiceMgr.h"
#include "platform/PacEvaluator.h"
#include "platform/RuntimeFolder.h"
#include "proto/quillora.pb.h"
#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/AgentSettingsFile.h"
#include "tests/support/DatagramReceiver.h"
#include "tests/support/LoginServer.h"
#include "tests/support/LoopbackGateway.h"
#include "tests/support/LoopbackTlsServer.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/RequestClient.h"
#include "tests/support/StatusPipeClient.h"
#include "tests/support/TcpEchoServer.h"
#include "tests/support/TestCA.h"
#include "win-common/pipe/ResponsePermission.h"

namespace {

namespace fs = std::filesystem;
using QLTEST::AgentProcess;
using QLTEST::GatewayCall;
using QLTEST::LoopbackGateway;

constexpr char kToken[] = "tok-5b77e1a0";

// The unit as "/install" writes it for a program folder, and the sandbox that
// puts a program under it.
class TvAgentSandboxTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(m_folder.Scratch() / "units");
        const fs::path systemctl = m_folder.Scratch() / "systemctl";
        std::ofstream(systemctl) << "#!/bin/sh\nexit 0\n";
        fs::permissions(systemctl, fs::perms(0755));
        QLAGENT::ServiceMgr manager;
        manager.SetUnitFolder((m_folder.Scratch() / "units").string());
        manager.SetSystemctl(systemctl.string());
        manager.SetProgramFolder(m_folder.Folder().string());
        manager.SetNames(L"tvclient " + Wide(m_folder.ServiceId()), L"telvanor Client Service",
                         Wide(m_folder.ServiceId()));
        ASSERT_TRUE(manager.Install());
        m_unit = m_folder.Scratch() / "units" / manager.UnitName();
    }

    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    // The sandbox's arguments that run the program under the unit.
    std::vector<std::string> Confined(const fs::path& program, std::vector<std::string> args) const
    {
        args.insert(args.begin(), {m_unit.string(), program.string()});
        return args;
    }

    QLTEST::AgentFolder m_folder{QL_TV_AGENT_PROGRAM};
    fs::path m_unit;
};

TEST_F(TvAgentSandboxTest, SandboxRefusesWhatTheUnitRefuses)
{
    // The sandbox checks its own filter before it runs anything: a mapping
    // both writable and executable, a packet socket, another personality.
    const QLTEST::ProgramRun run =
        QLTEST::ProgramRun::Of(QL_UNIT_SANDBOX_PROGRAM, Confined("/bin/sh", {"-c", "exit 7"}));
    EXPECT_EQ(run.status, 7) << run.output;
    const QLTEST::ProgramRun limits = QLTEST::ProgramRun::Of(
        QL_UNIT_SANDBOX_PROGRAM,
        Confined("/bin/sh", {"-c", "ulimit -n; grep -E '^(NoNewPrivs|Seccomp):' /proc/self/status"}));
    EXPECT_EQ(limits.output, std::to_string(QLAGENT::ServiceMgr::kDescriptorLimit) + "\nNoNewPrivs:\t1\nSeccomp:\t2\n");
}

TEST_F(TvAgentSandboxTest, ServiceRunsASessionWithinTheUnitsConfinement)
{
    QLTEST::LoginServer login;
    LoopbackGateway gateway;
    QLTEST::TcpEchoServer echo;
    QLTEST::DatagramReceiver systemd{(m_folder.Scratch() / "notify").string()};
    login.Accept(kToken, gateway.Uri(), {{"passwordChangedAt", 1700000000}, {"oldPasswordPeriod", 90}});
    QLTEST::WriteAgentSettings(m_folder.Folder(),
                               "LogLevel = 5\nAutoLogin = 1\nCheckLocalServer = 0\nWaitReconnectSec = 0\n"
                               "QLCoreAPIUri = " +
                                   login.BaseUrl(),
                               "alice@example.com", "pw-Quokka-7731");
    AgentProcess agent(QL_UNIT_SANDBOX_PROGRAM,
                       Confined(m_folder.Program(), {"/service", "/service_id", m_folder.ServiceId()}),
                       m_folder.Environment({"NOTIFY_SOCKET=" + systemd.Path()}));
    ASSERT_EQ(systemd.Receive(20000), "READY=1") << m_folder.Log();
    QLTEST::StatusPipeClient tray(m_folder.ServiceId());
    ASSERT_TRUE(tray.Connected());

    auto base = gateway.WaitForCall(LoopbackGateway::kBaseConnection, QLTEST::StatusPipeClient::kWait);
    ASSERT_NE(base, nullptr) << m_folder.Log();
    ASSERT_TRUE(tray.NextWithStatus(2).has_value());
    ql::AgentBaseConnectionResponse start;
    start.set_dstport(echo.Port());
    start.set_stickysession("AWSALB=sticky-1");
    start.set_remoteconnectionsessionid("remote-1");
    start.set_maxbitrate(1000000);
    base->Send(start);
    auto relay = gateway.WaitForCall(LoopbackGateway::kRemoteConnection);
    ASSERT_NE(relay, nullptr) << m_folder.Log();
    ql::Chunk chunk;
    chunk.set_data("through the confined relay");
    relay->Send(chunk);
    ASSERT_TRUE(relay->WaitForMessages(1)) << m_folder.Log();
    EXPECT_EQ(relay->Message<ql::Chunk>(0).data(), "through the confined relay");
    EXPECT_TRUE(tray.NextWithStatus(3).has_value());

    // The permission test judges as the client within the confinement: root,
    // who may write the settings file, is permitted.
    const std::string requestPipe = "tv_agent_gui_msg_from_ui_" + m_folder.ServiceId();
    fs::path socket;
    for (const std::string& folder : QLPLATFORM::RuntimeFolder::ForClient()) {
        if (socket.empty() && fs::exists(fs::path(folder) / requestPipe)) {
            socket = fs::path(folder) / requestPipe;
        }
    }
    ASSERT_FALSE(socket.empty());
    QLTEST::RequestClient requests(socket);
    requests.Request(QLCOMMON::SVC_UI_PRTCL::MSG_QUERY_PERMISSION);
    const auto permission = requests.NextOf<QLCOMMON::SVC_UI_PRTCL::ResponsePermission>();
    ASSERT_NE(permission, nullptr);
    EXPECT_EQ(permission->flags[0], ::geteuid() == 0) << m_folder.Log();

    agent.Signal(SIGTERM);
    EXPECT_EQ(systemd.Receive(), "STOPPING=1");
    EXPECT_EQ(agent.Wait(), 0) << m_folder.Log();
    EXPECT_NE(m_folder.Log().find("tv-agent closed."), std::string::npos);
}

// The proxy script helper's JavaScript engine works without memory that is
// both writable and executable, and the helper still drops to nobody.
TEST_F(TvAgentSandboxTest, ProxyScriptHelperRunsWithinTheUnitsConfinement)
{
    const fs::path helper = m_folder.Scratch() / "confined-pac-helper";
    std::ofstream(helper) << "#!/bin/sh\nexec '" << QL_UNIT_SANDBOX_PROGRAM << "' '" << m_unit.string() << "' '"
                          << QLTEST_PAC_HELPER << "' \"$@\"\n";
    fs::permissions(helper, fs::perms(0755));
    const std::string script = R"(
        function FindProxyForURL(url, host) {
            var parts = host.split(".").reverse().join("-");
            if (shExpMatch(url, "*/login/*") && /^[a-z-]+$/.test(parts) && dnsDomainIs(host, ".example.com"))
                return "PROXY " + parts + ":" + (3000 + parts.length) + "; DIRECT";
            return "DIRECT";
        })";
    std::string answer;
    const QLPLATFORM::PacStatus status =
        QLPLATFORM::PacEvaluator(helper.string(), std::chrono::seconds(10))
            .Evaluate(script, "http://gw.example.com/login/x", "gw.example.com", answer);
    EXPECT_EQ(status, QLPLATFORM::PacStatus::Ok);
    EXPECT_EQ(answer, "PROXY com-example-gw:3014; DIRECT");
}

// The TLS library (the one the service's login, downloads and gateway
// channel use) completes a handshake under the unit's filters.
TEST_F(TvAgentSandboxTest, TlsHandshakeWithinTheUnitsConfinement)
{
    const std::optional<fs::path> openssl = QLTEST::ProgramRun::Find("openssl");
    if (!openssl) {
        GTEST_SKIP() << "the openssl program is not installed (Debian package \"openssl\")";
    }
    const QLTEST::TestCA root;
    const QLTEST::IssuedCertificate server = root.Issue();
    QLTEST::LoopbackTlsServer tls(server.chainPem, server.keyPem);
    const fs::path trusted = m_folder.Scratch() / "root.pem";
    std::ofstream(trusted) << root.CertificatePem();
    const QLTEST::ProgramRun run = QLTEST::ProgramRun::Of(
        QL_UNIT_SANDBOX_PROGRAM, Confined(*openssl, {"s_client", "-connect", "127.0.0.1:" + std::to_string(tls.Port()),
                                                     "-CAfile", trusted.string(), "-verify_return_error", "-brief"}));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Verification: OK"), std::string::npos) << run.output;
}

} // namespace
