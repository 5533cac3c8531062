// The relay benchmark: in one process, the agent's relay between a loopback
// TCP peer (standing in for the Remote Desktop server) and a loopback gateway,
// next to a raw gRPC Chunk stream on the same gateway, held as the relay holds
// its own: a read waits on the call while it writes (the upload on a stream
// that only writes is printed beside it). Prints throughput each
// way and both ways, the round trip of 64-byte messages, pacing accuracy at two
// maximum bitrates, CPU seconds per GiB (the process's, less what the stand-in
// Remote Desktop server's own sends and receives took) and memory per open
// connection; then
// runs the service program itself for its idle CPU, the time from a
// start-remote message to the first relayed byte and its memory around
// concurrent relays. Each goal is printed with whether it was met.
//
//   relay_bench [--quick] [--agent PROGRAM] [--agent-only] [MiB per run, default 256]
//
// --quick measures every figure briefly, only to show that each part works;
// --agent runs another build of the service program, --agent-only measures
// only the service program's figures.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <grpcpp/client_context.h>
#include <grpcpp/support/sync_stream.h>

#include "agent/DataPipeLine.h"
#include "agent/RemoteConnectionSet.h"
#include "agent/SettingMgr.h"
#include "agent/SettingReaders.h"
#include "bench/AgentBench.h"
#include "bench/BenchGateway.h"
#include "platform/HeapRelease.h"
#include "proto/quillora.grpc.pb.h"
#include "win-common/grpc/GRPCChannel.h"
#include "win-common/grpc/GRPCRequestFactory.h"
#include "win-common/net/TCPSocket.h"
#include "win-common/relay/QosMgr.h"
#include "win-common/util/AgentRoleSwitches.h"

namespace {

using Clock = std::chrono::steady_clock;
using QLBENCH::BenchGateway;

constexpr std::size_t kBlock = 32768;
constexpr double kMB = 1e6;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
// How long each figure is measured: the full run, or a quick one that only
// shows that every part still works.
struct Plan {
    uint64_t total;
    // Throughput runs and round-trip series each take turns this often.
    int rounds;
    int warmUp;
    int roundTrips;
    std::chrono::seconds pacing;
    int connections;
    QLBENCH::AgentBench::Plan agent;
};

constexpr Plan kFullPlan{256ULL << 20,
                         5,
                         100,
                         1000,
                         std::chrono::seconds(30),
                         33,
                         QLBENCH::AgentBench::Plan{std::chrono::seconds(60), 100, 30, 1 << 20}};
constexpr Plan kQuickPlan{4ULL << 20,
                          1,
                          10,
                          50,
                          std::chrono::seconds(4),
                          4,
                          QLBENCH::AgentBench::Plan{std::chrono::seconds(2), 5, 3, 64 << 10}};

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what);
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// CPU time of the stand-in Remote Desktop server's sends and receives: the
// far side of the local socket, not the agent's work, so the relay's CPU
// figure leaves it out.
std::atomic<uint64_t> g_peerCpuNs{0};

uint64_t ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

// Charges the CPU time of the scope's thread to the stand-in server.
class PeerCpu {
public:
    PeerCpu() = default;
    PeerCpu(const PeerCpu&) = delete;
    PeerCpu& operator=(const PeerCpu&) = delete;
    ~PeerCpu() { g_peerCpuNs += ThreadCpuNs() - m_start; }

private:
    uint64_t m_start = ThreadCpuNs();
};

double AgentCpuSeconds()
{
    return CpuSeconds() - static_cast<double>(g_peerCpuNs.load()) / 1e9;
}

const std::string& Block()
{
    static const std::string block(kBlock, '\x5a');
    return block;
}

int Listen(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Fail("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            Fail("peer send failed");
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// Writes total bytes in blocks; false once the connection went.
bool Pour(int fd, uint64_t total)
{
    const PeerCpu charged;
    for (uint64_t sent = 0; sent < total;) {
        const std::size_t size = std::min<uint64_t>(kBlock, total - sent);
        const ssize_t n = send(fd, Block().data(), size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<uint64_t>(n);
    }
    return true;
}

// Reads total bytes. The buffer is the thread's own and kept: a megabyte
// mapped and zeroed for each 64-byte round trip cost the peer milliseconds,
// which the round-trip figure then charged to the relay.
void Drink(int fd, uint64_t total)
{
    const PeerCpu charged;
    static thread_local std::vector<char> buffer(1 << 20);
    for (uint64_t got = 0; got < total;) {
        const ssize_t n = recv(fd, buffer.data(), std::min<uint64_t>(buffer.size(), total - got), 0);
        if (n <= 0) {
            Fail("peer receive failed");
        }
        got += static_cast<uint64_t>(n);
    }
}

// The agent's relay of one stream: its pipeline between a TCP connection to
// the peer and a remote-connection request on the gateway.
struct Relay {
    std::unique_ptr<QLCOMMON::TCPSocket> socket = std::make_unique<QLCOMMON::TCPSocket>();
    std::unique_ptr<QLCOMMON::QosMgr> qos = std::make_unique<QLCOMMON::QosMgr>(&QLAGENT::ReadPacing);
    std::unique_ptr<QLAGENT::DataPipeLine> pipeline =
        std::make_unique<QLAGENT::DataPipeLine>(&QLAGENT::ReadRelaySettings);
    int listener = -1;
    int peer = -1;
};

std::unique_ptr<Relay> OpenRelay(QLCOMMON::GRPCRequestFactory& factory, const std::string& mode)
{
    auto relay = std::make_unique<Relay>();
    uint16_t port = 0;
    relay->listener = Listen(port);
    auto request = factory.CreateRemoteConnectionAgent(QLCOMMON::ProxyInfo(), "AWSALB=bench", "base-bench", mode,
                                                       "bench@example.com");
    request->Start();
    if (!relay->socket->Open() || !relay->socket->Connect(port)) {
        Fail("relay cannot reach its peer");
    }
    relay->peer = accept4(relay->listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int on = 1;
    setsockopt(relay->peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    relay->pipeline->Start(request, relay->socket.get(), relay->qos.get(), [](QLCOMMON::DataPipeLineCommon::Result) {});
    return relay;
}

void CloseRelay(std::unique_ptr<Relay> relay)
{
    relay->pipeline->Stop();
    relay->socket->Close();
    close(relay->peer);
    close(relay->listener);
}

// A raw Chunk stream of the gateway's protocol, as a viewer-side program
// would hold it: no relay, no local socket.
struct Raw {
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<ql::QuilloraGateway::Stub> stub;
    grpc::ClientContext context;
    std::unique_ptr<grpc::ClientReaderWriter<ql::Chunk, ql::Chunk>> stream;
};

std::unique_ptr<Raw> OpenRaw(const std::string& uri, const std::string& mode)
{
    auto raw = std::make_unique<Raw>();
    raw->channel =
        QLCOMMON::GRPCChannel::Create(uri, QLCOMMON::ProxyInfo(), false, std::string(), QLAGENT::ReadChannelSizes());
    raw->stub = std::make_unique<ql::QuilloraGateway::Stub>(raw->channel);
    raw->context.AddMetadata("remote_connection_session_id", mode);
    raw->stream = raw->stub->AgentRemoteConnection(&raw->context);
    return raw;
}

void CloseRaw(std::unique_ptr<Raw> raw)
{
    raw->context.TryCancel();
    raw->stream->Finish();
}

void RawPour(Raw& raw, uint64_t total)
{
    ql::Chunk chunk;
    for (uint64_t sent = 0; sent < total;) {
        const std::size_t size = std::min<uint64_t>(kBlock, total - sent);
        chunk.set_data(Block().data(), size);
        if (!raw.stream->Write(chunk)) {
            Fail("raw write failed");
        }
        sent += size;
    }
}

void RawDrink(Raw& raw, uint64_t total)
{
    ql::Chunk chunk;
    for (uint64_t got = 0; got < total;) {
        if (!raw.stream->Read(&chunk)) {
            Fail("raw read failed");
        }
        got += chunk.data().size();
    }
}

struct Run {
    double seconds = 0;
    double cpu = 0;
};

Run Measure(const std::function<void()>& body)
{
    const double cpu = AgentCpuSeconds();
    const auto start = Clock::now();
    body();
    return {std::chrono::duration<double>(Clock::now() - start).count(), AgentCpuSeconds() - cpu};
}

struct Throughput {
    Run up;
    Run down;
    Run both;
    // The raw stream's upload with no read waiting on the call; the relay has none.
    Run upWriteOnly;
};

// The run of middle length: the machine's other work makes single runs vary.
Run Median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

Throughput Median(const std::vector<Throughput>& rounds)
{
    const auto pick = [&](Run Throughput::*field) {
        std::vector<Run> runs;
        runs.reserve(rounds.size());
        for (const Throughput& round : rounds) {
            runs.push_back(round.*field);
        }
        return Median(runs);
    };
    return {pick(&Throughput::up), pick(&Throughput::down), pick(&Throughput::both), pick(&Throughput::upWriteOnly)};
}

Throughput RelayThroughput(BenchGateway& gateway, QLCOMMON::GRPCRequestFactory& factory, uint64_t total)
{
    Throughput result;
    {
        auto relay = OpenRelay(factory, "sink");
        gateway.ResetReceived();
        result.up = Measure([&] {
            auto pouring = std::async(std::launch::async, [&] { return Pour(relay->peer, total); });
            if (!gateway.WaitReceived(total) || !pouring.get()) {
                Fail("relay upload incomplete");
            }
        });
        CloseRelay(std::move(relay));
    }
    {
        auto relay = OpenRelay(factory, "source:" + std::to_string(total));
        result.down = Measure([&] { Drink(relay->peer, total); });
        CloseRelay(std::move(relay));
    }
    {
        auto relay = OpenRelay(factory, "source:" + std::to_string(total));
        gateway.ResetReceived();
        result.both = Measure([&] {
            auto pouring = std::async(std::launch::async, [&] { return Pour(relay->peer, total); });
            Drink(relay->peer, total);
            if (!gateway.WaitReceived(total) || !pouring.get()) {
                Fail("relay two-way run incomplete");
            }
        });
        CloseRelay(std::move(relay));
    }
    return result;
}

// An upload on a raw stream; with reading set, another thread waits in a read
// on the same call meanwhile, as a viewer's stream and the relay's both do.
// gRPC's synchronous calls hand their polling between the two threads then,
// which costs the writer a wake-up per completed write.
Run RawUpload(BenchGateway& gateway, uint64_t total, bool reading)
{
    auto raw = OpenRaw(gateway.Uri(), "sink");
    gateway.ResetReceived();
    std::thread reader;
    if (reading) {
        reader = std::thread([&] {
            ql::Chunk chunk;
            raw->stream->Read(&chunk);
        });
    }
    const Run run = Measure([&] {
        RawPour(*raw, total);
        if (!gateway.WaitReceived(total)) {
            Fail("raw upload incomplete");
        }
    });
    raw->context.TryCancel();
    if (reader.joinable()) {
        reader.join();
    }
    CloseRaw(std::move(raw));
    return run;
}

Throughput RawThroughput(BenchGateway& gateway, uint64_t total)
{
    Throughput result;
    result.up = RawUpload(gateway, total, true);
    result.upWriteOnly = RawUpload(gateway, total, false);
    {
        auto raw = OpenRaw(gateway.Uri(), "source:" + std::to_string(total));
        result.down = Measure([&] { RawDrink(*raw, total); });
        CloseRaw(std::move(raw));
    }
    {
        auto raw = OpenRaw(gateway.Uri(), "source:" + std::to_string(total));
        gateway.ResetReceived();
        result.both = Measure([&] {
            auto pouring = std::async(std::launch::async, [&] { RawPour(*raw, total); });
            RawDrink(*raw, total);
            pouring.get();
            if (!gateway.WaitReceived(total)) {
                Fail("raw two-way run incomplete");
            }
        });
        CloseRaw(std::move(raw));
    }
    return result;
}

// Round trips of one message, in microseconds.
std::vector<double> RoundTrips(const std::function<void()>& once, int warmUp, int count)
{
    for (int i = 0; i < warmUp; ++i) {
        once();
    }
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        once();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return times;
}

double Percentile(const std::vector<double>& sorted, double share)
{
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * static_cast<double>(sorted.size())))];
}

// The rate the relay reaches towards the gateway against a maximum bitrate,
// over the second half of a run in which the peer sends as fast as it can.
double PacedKbps(BenchGateway& gateway, QLCOMMON::GRPCRequestFactory& factory, int32_t maxKbps,
                 std::chrono::seconds length)
{
    QLCOMMON::QosMgr::s_currentMaxBitrate = maxKbps;
    QLCOMMON::AgentRoleSwitches::s_relayPacing = 1;
    auto relay = OpenRelay(factory, "sink");
    std::atomic<bool> pouring{true};
    std::thread writer([&] {
        while (pouring && Pour(relay->peer, kBlock)) {
        }
    });
    std::this_thread::sleep_for(length / 2);
    const uint64_t from = gateway.Received();
    const auto start = Clock::now();
    std::this_thread::sleep_for(length / 2);
    const uint64_t to = gateway.Received();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    pouring = false;
    // Ends a send that waits for the paced relay, before the writer's relay goes.
    shutdown(relay->peer, SHUT_RDWR);
    writer.join();
    CloseRelay(std::move(relay));
    QLCOMMON::AgentRoleSwitches::s_relayPacing = 0;
    QLCOMMON::QosMgr::s_currentMaxBitrate = 0;
    return static_cast<double>(to - from) * 8 / 1000 / seconds;
}

// What a login tells the remote connections of the memory run.
class BenchLogin : public QLAGENT::ILoginSession {
public:
    explicit BenchLogin(std::string uri) : m_uri(std::move(uri)) {}
    bool IsLoggedIn() override { return true; }
    std::string GetGatewayUri() override { return m_uri; }
    std::string GetBaseConnectionId() override { return "base-bench"; }
    int32_t CheckSslCert(const QLCOMMON::ProxyInfo&, const QLCOMMON::UrlInfo&, std::wstring*) override { return 0; }
    bool OnSslCertError(int32_t, const std::wstring&) override { return false; }

private:
    const std::string m_uri;
};

// Resident memory that each open remote connection adds: the whole
// connection (relay, round-trip calls, socket) with a little traffic each way.
double MiBPerConnection(BenchGateway& gateway, QLCOMMON::GRPCRequestFactory& factory, int count)
{
    uint16_t port = 0;
    const int listener = Listen(port);
    std::vector<int> peers;
    std::thread acceptor([&] {
        for (int i = 0; i < count; ++i) {
            peers.push_back(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        }
    });
    BenchLogin login(gateway.Uri());
    std::atomic<bool> running{true};
    QLAGENT::RemoteConnectionSet set({&login, nullptr, &factory, &running, &QLAGENT::ReadRelaySettings,
                                      &QLAGENT::ReadPacing, &QLAGENT::ReadConnectionIdentity,
                                      &QLAGENT::ReadSslErrCancel, QLAGENT::ProxyStore()});
    // One connection first, so that what every process sets up once is not counted.
    set.StartRemoteConnection({port, "hello", "AWSALB=bench", 0});
    const double before = ResidentMiB();
    for (int i = 1; i < count; ++i) {
        set.StartRemoteConnection({port, "hello", "AWSALB=bench", 0});
    }
    acceptor.join();
    for (int peer : peers) {
        Drink(peer, 5);
        WriteAll(peer, Block().data(), kBlock);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double after = ResidentMiB();
    if (set.Count() != static_cast<std::size_t>(count)) {
        Fail("not every remote connection started");
    }
    set.RemoveAll();
    for (int peer : peers) {
        close(peer);
    }
    close(listener);
    return (after - before) / (count - 1);
}

void PrintThroughput(const char* label, const Throughput& relay, const Throughput& raw, uint64_t total)
{
    const auto rate = [&](const Run& run, int ways) { return static_cast<double>(total) * ways / kMB / run.seconds; };
    const auto perGiB = [&](const Run& run, int ways) { return run.cpu / (static_cast<double>(total) * ways / kGiB); };
    std::printf("%-22s %12s %12s %8s %16s %16s\n", label, "relay MB/s", "raw MB/s", "ratio", "relay CPU s/GiB",
                "raw CPU s/GiB");
    const struct {
        const char* name;
        const Run& relay;
        const Run& raw;
        int ways;
    } rows[] = {{"local -> gateway", relay.up, raw.up, 1},
                {"gateway -> local", relay.down, raw.down, 1},
                {"both ways (sum)", relay.both, raw.both, 2}};
    for (const auto& row : rows) {
        std::printf("%-22s %12.1f %12.1f %7.0f%% %16.2f %16.2f\n", row.name, rate(row.relay, row.ways),
                    rate(row.raw, row.ways), 100 * rate(row.relay, row.ways) / rate(row.raw, row.ways),
                    perGiB(row.relay, row.ways), perGiB(row.raw, row.ways));
    }
    std::printf("%-22s %12s %12.1f %7.0f%% %16s %16.2f\n", "  raw writing only", "", rate(raw.upWriteOnly, 1),
                100 * rate(relay.up, 1) / rate(raw.upWriteOnly, 1), "", perGiB(raw.upWriteOnly, 1));
    std::printf("(raw: a read waits on the call while it writes, as on the relay's call; \"writing only\": none "
                "waits)\n");
    std::printf("(relay CPU: the process's, less the stand-in Remote Desktop server's own sends and receives)\n");
}

QLBENCH::AgentBench::Figures RunAgent(const std::string& program, const QLBENCH::AgentBench::Plan& plan)
{
    const QLBENCH::AgentBench::Figures agent = QLBENCH::AgentBench(program).Run(plan);
    std::printf("\ntv_agent, idle (logged in, base stream open, no relay) over %lld s: %.3f%% of one core, "
                "%d threads\n",
                static_cast<long long>(plan.idle.count()), agent.idleCpuPercent, agent.idleThreads);
    std::printf("tv_agent, start-remote to the first relayed byte (%d starts): p50 %.2f ms, p99 %.2f ms\n", plan.starts,
                agent.startP50Ms, agent.startP99Ms);
    std::printf("tv_agent, resident memory: %.1f MiB before relays, %.1f MiB with %d open, %.1f MiB after they "
                "ended (%.2f MiB per open relay)\n",
                agent.residentBeforeMiB, agent.residentDuringMiB, plan.relays, agent.residentAfterMiB,
                (agent.residentDuringMiB - agent.residentBeforeMiB) / plan.relays);
    return agent;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        Plan plan = kFullPlan;
        std::string agentProgram = QL_TV_AGENT_PROGRAM;
        bool agentOnly = false;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--quick") {
                plan = kQuickPlan;
            } else if (argument == "--agent" && i + 1 < argc) {
                agentProgram = argv[++i];
            } else if (argument == "--agent-only") {
                agentOnly = true;
            } else {
                plan.total = std::strtoull(argument.c_str(), nullptr, 10) << 20;
                if (plan.total == 0) {
                    Fail("usage: relay_bench [--quick] [--agent PROGRAM] [--agent-only] [MiB per run]");
                }
            }
        }
        if (agentOnly) {
            RunAgent(agentProgram, plan.agent);
            return 0;
        }
        // As the service does at its start.
        QLPLATFORM::HeapRelease::Configure();
        QLAGENT::SettingMgr settings;
        BenchGateway gateway;
        QLCOMMON::GRPCRequestFactory factory(QLCOMMON::RootCertificates::GatewayPem(), &QLAGENT::ReadChannelSizes);
        factory.CreateBaseConnectionAgent(gateway.Uri(), QLCOMMON::ProxyInfo(), "bench-token", "base-bench", "bench",
                                          "bench", "bench@example.com");
        const uint64_t total = plan.total;

        std::printf("relay benchmark: %llu MiB per run, chunks of %d bytes, loopback, %d rounds\n\n",
                    static_cast<unsigned long long>(total >> 20), settings.m_dividing_size, plan.rounds);
        // Each side once before the figures, so that first-use costs stay out;
        // then rounds that take turns, and the median of each.
        RawThroughput(gateway, total / 4);
        RelayThroughput(gateway, factory, total / 4);
        std::vector<Throughput> rawRounds;
        std::vector<Throughput> relayRounds;
        for (int i = 0; i < plan.rounds; ++i) {
            rawRounds.push_back(RawThroughput(gateway, total));
            relayRounds.push_back(RelayThroughput(gateway, factory, total));
        }
        const Throughput raw = Median(rawRounds);
        const Throughput relay = Median(relayRounds);
        PrintThroughput("throughput (median)", relay, raw, total);

        const std::string message(64, 'm');
        ql::Chunk chunk;
        chunk.set_data(message);
        auto rawEcho = OpenRaw(gateway.Uri(), "echo");
        auto relayEcho = OpenRelay(factory, "echo");
        std::vector<double> rawTimes;
        std::vector<double> relayTimes;
        for (int i = 0; i < plan.rounds; ++i) {
            const auto rawRound = RoundTrips(
                [&] {
                    ql::Chunk back;
                    if (!rawEcho->stream->Write(chunk) || !rawEcho->stream->Read(&back)) {
                        Fail("raw echo failed");
                    }
                },
                plan.warmUp, plan.roundTrips);
            const auto relayRound = RoundTrips(
                [&] {
                    WriteAll(relayEcho->peer, message.data(), message.size());
                    Drink(relayEcho->peer, message.size());
                },
                plan.warmUp, plan.roundTrips);
            rawTimes.insert(rawTimes.end(), rawRound.begin(), rawRound.end());
            relayTimes.insert(relayTimes.end(), relayRound.begin(), relayRound.end());
        }
        CloseRaw(std::move(rawEcho));
        CloseRelay(std::move(relayEcho));
        std::sort(rawTimes.begin(), rawTimes.end());
        std::sort(relayTimes.begin(), relayTimes.end());
        std::printf("\n%-22s %12s %12s\n", "64-byte round trip", "relay us", "raw us");
        std::printf("%-22s %12.1f %12.1f\n", "p50", Percentile(relayTimes, 0.50), Percentile(rawTimes, 0.50));
        std::printf("%-22s %12.1f %12.1f\n", "p99", Percentile(relayTimes, 0.99), Percentile(rawTimes, 0.99));

        // The default record period of 3 s; the rate over the second half of a run.
        std::printf("\n%-22s %12s %12s %8s\n", "pacing", "limit kbps", "reached", "ratio");
        // The limit is a ceiling: the pacing loop holds any rate between its
        // decrease threshold (95% by default) and the limit, and answers a rate
        // above it with a longer delay. What the relay's own work could spoil
        // is the ceiling, so the goal is about the rate over it.
        double highestPacing = 0;
        double lowestPacing = 1;
        for (const int32_t limit : {8000, 40000}) {
            const double reached = PacedKbps(gateway, factory, limit, plan.pacing);
            std::printf("%-22s %12d %12.0f %7.1f%%\n", "", limit, reached, 100 * reached / limit);
            highestPacing = std::max(highestPacing, reached / limit);
            lowestPacing = std::min(lowestPacing, reached / limit);
        }

        const double perConnection = MiBPerConnection(gateway, factory, plan.connections);
        std::printf("\nmemory per open remote connection: %.2f MiB resident (%d connections)\n", perConnection,
                    plan.connections - 1);

        const QLBENCH::AgentBench::Figures agent = RunAgent(agentProgram, plan.agent);

        const auto goal = [](bool met) { return met ? "met" : "NOT met"; };
        const double ratio = std::min({raw.up.seconds / relay.up.seconds, raw.down.seconds / relay.down.seconds,
                                       raw.both.seconds / relay.both.seconds});
        const double cpuRatio =
            std::max({relay.up.cpu / raw.up.cpu, relay.down.cpu / raw.down.cpu, relay.both.cpu / raw.both.cpu});
        const double p99Gap = (Percentile(relayTimes, 0.99) - Percentile(rawTimes, 0.99)) / 1000;
        const double buffersMiB =
            static_cast<double>(settings.m_grpc_recv_buf_size + settings.m_grpc_send_buf_size) / (1 << 20);
        const double returned = agent.residentAfterMiB - agent.residentBeforeMiB;
        std::printf("\ngoal: relay throughput >= 90%% of raw, each way: lowest %.0f%% -> %s\n", 100 * ratio,
                    goal(ratio >= 0.9));
        std::printf("goal: relay p99 <= raw p99 + 0.5 ms: %+.3f ms -> %s\n", p99Gap, goal(p99Gap <= 0.5));
        std::printf("goal: relay CPU per GiB <= 1.25 x raw: highest %.2f x -> %s\n", cpuRatio, goal(cpuRatio <= 1.25));
        std::printf("goal: pacing at most 2%% over the limit: %.1f%% to %.1f%% of it -> %s\n", 100 * lowestPacing,
                    100 * highestPacing, goal(highestPacing <= 1.02));
        std::printf("goal: memory per open relay <= buffers (%.2f MiB) + 0.5 MiB: %.2f MiB -> %s\n", buffersMiB,
                    perConnection, goal(perConnection <= buffersMiB + 0.5));
        std::printf("goal: tv_agent back within 10 MiB after its relays ended: %+.1f MiB -> %s\n", returned,
                    goal(returned <= 10));
        std::printf("goal: start-remote to first byte p50 <= 10 ms: %.2f ms -> %s\n", agent.startP50Ms,
                    goal(agent.startP50Ms <= 10));
        std::printf("goal: idle tv_agent <= 0.2%% of one core: %.3f%% -> %s\n", agent.idleCpuPercent,
                    goal(agent.idleCpuPercent <= 0.2));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "relay_bench: %s\n", e.what());
        return 1;
    }
}
