#include "bench/AgentBench.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "proto/quillora.pb.h"
#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/AgentSettingsFile.h"
#include "tests/support/LoginServer.h"
#include "tests/support/LoopbackGateway.h"

namespace QLBENCH {

namespace {

using Clock = std::chrono::steady_clock;
using QLPLATFORM::UniqueFd;
using QLTEST::GatewayCall;
using QLTEST::LoopbackGateway;

constexpr std::chrono::seconds kStepLimit{30};
constexpr std::size_t kChunk = 32768;

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("agent bench: " + what);
}

// The local server the agent relays to: a listening socket on 127.0.0.1.
class LocalServer {
public:
    LocalServer() : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (!m_socket.IsValid() || bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_socket.Get(), 128) != 0 ||
            getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Fail("cannot listen on 127.0.0.1");
        }
        m_port = ntohs(address.sin_port);
    }

    int Port() const { return m_port; }

    UniqueFd Accept() const
    {
        pollfd entry{m_socket.Get(), POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kStepLimit).count())) != 1) {
            Fail("the agent did not connect to the local server");
        }
        UniqueFd peer(accept4(m_socket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        // A relay that stalls fails the run instead of hanging it.
        const timeval limit{static_cast<time_t>(kStepLimit.count()), 0};
        if (!peer.IsValid() || setsockopt(peer.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
            Fail("accept failed");
        }
        return peer;
    }

private:
    UniqueFd m_socket;
    int m_port = 0;
};

void ReadExactly(int fd, std::size_t size)
{
    std::vector<char> buffer(std::min<std::size_t>(size, 1 << 16));
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = recv(fd, buffer.data(), std::min(buffer.size(), size - got), 0);
        if (n <= 0) {
            Fail("the local server's receive failed");
        }
        got += static_cast<std::size_t>(n);
    }
}

void WriteExactly(int fd, std::size_t size)
{
    const std::string block(kChunk, 'u');
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = send(fd, block.data(), std::min(block.size(), size - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            Fail("the local server's send failed");
        }
        sent += static_cast<std::size_t>(n);
    }
}

// A value of /proc/<pid>/status, in its own unit (kB for sizes).
double StatusValue(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1));
        }
    }
    Fail("no " + key + " for the agent");
}

double ResidentMiB(pid_t pid)
{
    return StatusValue(pid, "VmRSS") / 1024.0;
}

// User and system CPU time of the process, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name, which ends with the last ")".
    const auto end = text.rfind(')');
    if (end == std::string::npos) {
        Fail("no CPU times for the agent");
    }
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    // utime and stime are the 14th and 15th fields; the state is the 3rd.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

ql::Chunk ChunkOf(std::size_t size)
{
    ql::Chunk chunk;
    chunk.set_data(std::string(size, 'g'));
    return chunk;
}

// One remote connection as the gateway and the local server see it.
struct OpenedRelay {
    std::shared_ptr<GatewayCall> call;
    UniqueFd local;
};

class Session {
public:
    Session(LoopbackGateway& gateway, std::shared_ptr<GatewayCall> base, const LocalServer& local)
        : m_gateway(gateway), m_base(std::move(base)), m_local(local)
    {
    }

    // Asks the agent for a remote connection; returns once the viewer's first
    // byte, sent as soon as the agent's call is there, has reached the local
    // server. Until the gateway side has sent something the agent's start
    // waits, and it handles the next start-remote message only after it.
    OpenedRelay Open()
    {
        ql::AgentBaseConnectionResponse start;
        start.set_dstport(m_local.Port());
        start.set_stickysession("AWSALB=bench");
        start.set_remoteconnectionsessionid("bench-" + std::to_string(++m_count));
        m_base->Send(start);
        OpenedRelay relay;
        relay.call = m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection, kStepLimit);
        if (relay.call == nullptr) {
            Fail("no remote connection call came");
        }
        relay.call->Send(ChunkOf(1));
        relay.local = m_local.Accept();
        ReadExactly(relay.local.Get(), 1);
        return relay;
    }

    // Ends the relay from the local server's side and waits until the agent
    // has ended its call.
    static void Close(OpenedRelay& relay)
    {
        relay.local.Reset();
        if (!relay.call->WaitDone(kStepLimit)) {
            Fail("a relay did not end");
        }
    }

private:
    LoopbackGateway& m_gateway;
    const std::shared_ptr<GatewayCall> m_base;
    const LocalServer& m_local;
    int m_count = 0;
};

} // namespace

AgentBench::AgentBench(std::filesystem::path program) : m_program(std::move(program))
{
}

AgentBench::Figures AgentBench::Run(const Plan& plan)
{
    LoopbackGateway gateway;
    QLTEST::LoginServer login;
    login.Accept("bench-token", gateway.Uri());
    QLTEST::AgentFolder folder(m_program);
    QLTEST::WriteAgentSettings(folder.Folder(),
                               "LogLevel = 0\nAutoLogin = 1\nCheckLocalServer = 0\nQLCoreAPIUri = " + login.BaseUrl(),
                               "bench@example.com", "bench-Pass-1");
    QLTEST::AgentProcess agent(folder.Program(), {"/run_as_app", "/service_id", folder.ServiceId()},
                               folder.Environment());
    const pid_t pid = agent.Pid();
    auto base = gateway.WaitForCall(LoopbackGateway::kBaseConnection, kStepLimit);
    if (base == nullptr) {
        Fail("the agent did not open its base stream");
    }
    // What follows the login (its status posts, the threads it starts) settles first.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    Figures figures;
    figures.residentBeforeMiB = ResidentMiB(pid);
    figures.idleThreads = static_cast<int>(StatusValue(pid, "Threads"));
    const double cpuBefore = CpuSeconds(pid);
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(plan.idle);
    const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleStart).count();
    figures.idleCpuPercent = 100 * (CpuSeconds(pid) - cpuBefore) / idleSeconds;

    LocalServer local;
    Session session(gateway, base, local);
    std::vector<double> starts;
    for (int i = 0; i < plan.starts; ++i) {
        const auto begin = Clock::now();
        OpenedRelay relay = session.Open();
        starts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        Session::Close(relay);
    }
    figures.startP50Ms = Percentile(starts, 0.50);
    figures.startP99Ms = Percentile(starts, 0.99);

    // Memory: every relay open at once, each with traffic both ways.
    std::vector<OpenedRelay> relays;
    relays.reserve(static_cast<std::size_t>(plan.relays));
    for (int i = 0; i < plan.relays; ++i) {
        relays.push_back(session.Open());
    }
    const ql::Chunk chunk = ChunkOf(kChunk);
    for (OpenedRelay& relay : relays) {
        for (std::size_t sent = 0; sent < plan.relayBytes; sent += kChunk) {
            relay.call->Send(chunk);
        }
    }
    for (OpenedRelay& relay : relays) {
        ReadExactly(relay.local.Get(), (plan.relayBytes + kChunk - 1) / kChunk * kChunk);
        WriteExactly(relay.local.Get(), plan.relayBytes);
    }
    for (OpenedRelay& relay : relays) {
        std::size_t received = 0;
        const auto deadline = Clock::now() + kStepLimit;
        for (std::size_t taken = 0; received < plan.relayBytes && Clock::now() < deadline;) {
            if (!relay.call->WaitForMessages(taken + 1, kStepLimit)) {
                Fail("a relay's bytes did not reach the gateway");
            }
            ql::Chunk message;
            if (!message.ParseFromString(relay.call->TakeMessageBytes(taken++))) {
                Fail("a relay's message did not parse");
            }
            received += message.data().size();
        }
    }
    figures.residentDuringMiB = ResidentMiB(pid);
    for (OpenedRelay& relay : relays) {
        Session::Close(relay);
    }
    // The removals run one after another once each call has ended: until the
    // agent is back to about the threads it had when idle (gRPC may have
    // started one of its own meanwhile).
    const auto removalDeadline = Clock::now() + kStepLimit;
    while (StatusValue(pid, "Threads") > figures.idleThreads + 2 && Clock::now() < removalDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    figures.residentAfterMiB = ResidentMiB(pid);

    agent.Signal(SIGTERM);
    if (agent.Wait(kStepLimit) != 0) {
        Fail("the agent did not stop cleanly");
    }
    return figures;
}

} // namespace QLBENCH
