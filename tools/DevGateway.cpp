// A development gateway: serves the agent's four gateway calls on one address so that
// a locally built tv_agent can be run against it.
//
//   ql-dev-gateway [--host 127.0.0.1] [--port 0] [--tls CHAIN.pem KEY.pem] [--login]
//                  [--bridge PORT:DSTPORT | --bridge PORT:echo] [--updates FOLDER]
//
// It prints "listening <gateway URI>" once ready, then one line per event. With --login
// it also serves the login server's API on loopback (HTTPS with the same certificate),
// answering every login with a token and this gateway's address, and prints
// "login <QLCoreAPIUri>" and one line per login request. Commands on standard input
// act on the newest base connection:
//   start <dst-port> <remote-connection-session-id> <sticky-session> [max-bitrate]
//   password <encrypted new password>
//   end <status code number> [message]
// or on the login answer:
//   accept
//   refuse <status> <code> [message]
// and
//   quit
// With --bridge it also listens on 127.0.0.1:PORT (0: a free one) and prints
// "bridge 127.0.0.1:<port> -> <dst-port>": every TCP client accepted there is relayed
// through the agent to its PC's DSTPORT (for example 3389, xrdp), so that a real
// client connects through the gateway as a viewer would. DSTPORT "echo" runs a
// loopback echo service of the gateway's own ("echo 127.0.0.1:<port>") and bridges
// to it. Remote connections not opened for a bridge client are echoed back chunk by
// chunk; RTT calls get a ping and status calls a status report every second. The
// token is never printed, only its length. With --updates it also serves the files of
// FOLDER over plain HTTP on 127.0.0.1 (an update description "main.json" and the
// installers it names) and prints "updates <AutoUpdateUri>", the address of that
// description. Without standard input it runs until SIGINT or SIGTERM.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "proto/quillora.pb.h"
#include "tests/support/HttpFileServer.h"
#include "tests/support/LoopbackGateway.h"
#include "tests/support/TcpEchoServer.h"
#include "tools/DevBridge.h"
#include "tools/DevLoginServer.h"
#include "tools/StartRemoteRequest.h"

namespace {

using QLTEST::GatewayCall;
using QLTEST::LoopbackGateway;

std::atomic<bool> g_stop{false};
std::mutex g_outputLock;

void OnSignal(int)
{
    g_stop = true;
}

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::cout << line << std::endl;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct BridgeOption {
    uint16_t port;
    int32_t dstPort; // -1: the gateway's own echo service
};

// "PORT:DSTPORT" or "PORT:echo"; nothing when the text is neither.
std::optional<BridgeOption> ParseBridge(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const auto number = [](const std::string& digits) -> std::optional<int32_t> {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > 65535) {
            return std::nullopt;
        }
        return std::stoi(digits);
    };
    const auto port = number(text.substr(0, colon));
    const std::string dst = text.substr(colon + 1);
    const auto dstPort = dst == "echo" ? std::optional<int32_t>(-1) : number(dst);
    if (!port || !dstPort) {
        return std::nullopt;
    }
    return BridgeOption{static_cast<uint16_t>(*port), *dstPort};
}

void DescribeCall(const GatewayCall& call)
{
    std::string line = "call " + call.Method();
    for (const char* key : {"account_name", "base_connection_session_id", "name", "group_name",
                            "password_sync_available", "remote_connection_session_id", "cookie", "app_edition",
                            "app_version", "app_type", "os_type", "os_version"}) {
        if (auto value = call.Metadata(key)) {
            line += " " + std::string(key) + "=" + *value;
        }
    }
    line += " authorization-length=" + std::to_string(call.Metadata("authorization").value_or("").size());
    Say(line);
}

// Runs body(sent) every second until the call or the program ends.
template <class Body>
void EverySecond(GatewayCall& call, Body body)
{
    for (int sent = 0; !g_stop && !call.WaitDone(std::chrono::milliseconds(1000)); ++sent) {
        body(sent);
    }
}

// Handles one call until it ends; the newest base connection is kept for the commands.
// A remote connection opened for a bridge client is the bridge's to serve.
void Serve(const std::shared_ptr<GatewayCall>& call, std::shared_ptr<GatewayCall>& base, std::mutex& baseLock,
           DevBridge* bridge)
{
    if (call->Method() == LoopbackGateway::kBaseConnection) {
        std::lock_guard<std::mutex> lock(baseLock);
        base = call;
    }
    DescribeCall(*call);
    if (bridge != nullptr && call->Method() == LoopbackGateway::kRemoteConnection && bridge->Claim(call)) {
        return;
    }
    std::size_t seen = 0;
    auto forEachMessage = [&](auto handle) {
        while (!g_stop && !(call->WaitDone(std::chrono::milliseconds(0)) && call->MessageCount() == seen)) {
            if (call->WaitForMessages(seen + 1, std::chrono::milliseconds(200))) {
                handle(seen++);
            }
        }
    };
    if (call->Method() == LoopbackGateway::kBaseConnection) {
        forEachMessage([&](std::size_t) { Say("ping"); });
    } else if (call->Method() == LoopbackGateway::kRemoteConnection) {
        forEachMessage([&](std::size_t i) {
            const auto chunk = call->Message<ql::Chunk>(i);
            Say("relay " + std::to_string(chunk.data().size()) + " bytes");
            call->Send(chunk);
        });
    } else if (call->Method() == LoopbackGateway::kRTT) {
        std::thread answers([&] {
            forEachMessage([&](std::size_t i) { Say("pong " + call->Message<ql::RTTMeasure>(i).sequenceid()); });
        });
        EverySecond(*call, [&](int sent) {
            ql::RTTMeasure ping;
            ping.set_sequenceid("seq-" + std::to_string(sent));
            call->Send(ping);
        });
        answers.join();
    } else {
        EverySecond(*call, [&](int sent) {
            ql::RTTStatus status;
            status.set_status("clientType=ql-viewer,report=" + std::to_string(sent));
            call->Send(status);
        });
    }
    Say("ended " + call->Method() + (call->Cancelled() ? " (cancelled by the agent)" : ""));
}

void Command(const std::string& line, const std::shared_ptr<GatewayCall>& base)
{
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (!base) {
        Say("no base connection yet");
        return;
    }
    if (verb == "start") {
        int32_t port = 0;
        std::string remoteId;
        std::string cookie;
        uint32_t bitrate = 0;
        words >> port >> remoteId >> cookie >> bitrate;
        base->Send(StartRemoteRequest(port, remoteId, cookie, bitrate));
    } else if (verb == "password") {
        ql::AgentBaseConnectionResponse request;
        std::string password;
        words >> password;
        request.mutable_passwordsync()->set_newpassword(password);
        base->Send(request);
    } else if (verb == "end") {
        int code = 0;
        std::string message;
        words >> code;
        std::getline(words >> std::ws, message);
        base->Finish(grpc::Status(static_cast<grpc::StatusCode>(code), message));
    } else {
        Say("unknown command: " + verb);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    int port = 0;
    std::unique_ptr<QLTEST::IssuedCertificate> certificate;
    bool login = false;
    std::optional<BridgeOption> bridged;
    std::string updatesFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::stoi(argv[++i]);
        } else if (arg == "--tls" && i + 2 < argc) {
            certificate = std::make_unique<QLTEST::IssuedCertificate>();
            certificate->chainPem = ReadFile(argv[++i]);
            certificate->keyPem = ReadFile(argv[++i]);
        } else if (arg == "--login") {
            login = true;
        } else if (arg == "--bridge" && i + 1 < argc && (bridged = ParseBridge(argv[i + 1]))) {
            ++i;
        } else if (arg == "--updates" && i + 1 < argc) {
            updatesFolder = argv[++i];
        } else {
            std::cerr << "usage: " << argv[0]
                      << " [--host H] [--port P] [--tls CHAIN.pem KEY.pem] [--login] [--bridge PORT:DSTPORT|PORT:echo]"
                      << " [--updates FOLDER]" << std::endl;
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    LoopbackGateway gateway(host, port, certificate.get());
    const std::string gatewayUri =
        std::string(gateway.IsTls() ? "https://" : "http://") + host + ":" + std::to_string(gateway.Port());
    Say("listening " + gatewayUri);
    std::unique_ptr<DevLoginServer> loginServer;
    if (login) {
        loginServer = std::make_unique<DevLoginServer>(certificate.get(), gatewayUri, Say);
        Say("login " + loginServer->BaseUrl());
    }
    std::unique_ptr<QLTEST::HttpFileServer> updates;
    if (!updatesFolder.empty()) {
        try {
            updates = std::make_unique<QLTEST::HttpFileServer>(updatesFolder);
        } catch (const std::runtime_error& e) {
            std::cerr << "updates: " << e.what() << std::endl;
            return 1;
        }
        Say("updates " + updates->Url("main.json"));
    }

    std::mutex baseLock;
    std::shared_ptr<GatewayCall> base;
    std::unique_ptr<QLTEST::TcpEchoServer> echo;
    std::unique_ptr<DevBridge> bridge;
    if (bridged) {
        int32_t dstPort = bridged->dstPort;
        if (dstPort < 0) {
            echo = std::make_unique<QLTEST::TcpEchoServer>();
            dstPort = echo->Port();
            Say("echo 127.0.0.1:" + std::to_string(dstPort));
        }
        try {
            bridge = std::make_unique<DevBridge>(
                bridged->port, dstPort,
                [&] {
                    std::lock_guard<std::mutex> lock(baseLock);
                    return base;
                },
                Say);
        } catch (const std::system_error& e) {
            std::cerr << "bridge: cannot listen on 127.0.0.1:" << bridged->port << ": " << e.code().message()
                      << std::endl;
            return 1;
        }
        Say("bridge 127.0.0.1:" + std::to_string(bridge->Port()) + " -> " + std::to_string(dstPort));
    }
    std::vector<std::thread> handlers;
    std::thread acceptor([&] {
        while (!g_stop) {
            if (auto call = gateway.WaitForNextCall(std::chrono::milliseconds(200))) {
                handlers.emplace_back(Serve, call, std::ref(base), std::ref(baseLock), bridge.get());
            }
        }
    });

    // Without a terminal (standard input closed) it runs until SIGINT or SIGTERM.
    std::string pending;
    bool inputOpen = true;
    while (!g_stop) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, inputOpen ? 1 : 0, 200) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            inputOpen = false;
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line == "quit") {
                g_stop = true;
            } else if (!line.empty() && !(loginServer && loginServer->Command(line))) {
                std::lock_guard<std::mutex> lock(baseLock);
                Command(line, base);
            }
        }
    }
    g_stop = true;
    acceptor.join();
    // Every call ends first, so that the bridge's relays see their end at once.
    gateway.Shutdown();
    bridge.reset();
    for (std::thread& handler : handlers) {
        handler.join();
    }
    return 0;
}
