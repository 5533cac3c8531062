#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/GatewayCall.h"
#include "tests/support/TestCA.h"

namespace grpc {
class Server;
}

namespace QLTEST {

// A server of the gateway protocol on a free loopback port, plain or TLS. Every call
// of the agent's four methods is recorded as a GatewayCall that the test (or the
// development gateway) takes with WaitForCall and answers through; the viewer-side
// methods are left unimplemented.
class LoopbackGateway {
public:
    // Method names as WaitForCall takes them.
    static constexpr const char* kBaseConnection = "AgentBaseConnection";
    static constexpr const char* kRemoteConnection = "AgentRemoteConnection";
    static constexpr const char* kRTT = "RTT";
    static constexpr const char* kCommunicationStatus = "SendCommunicationStatus";

    // Plain gRPC on 127.0.0.1.
    LoopbackGateway();
    // TLS with the given certificate chain and key, on 127.0.0.1 (reach it as "localhost").
    explicit LoopbackGateway(const IssuedCertificate& certificate);
    // Listens on the given host and port (port 0: a free one); with a certificate, TLS.
    LoopbackGateway(const std::string& host, int port, const IssuedCertificate* certificate);
    ~LoopbackGateway();

    LoopbackGateway(const LoopbackGateway&) = delete;
    LoopbackGateway& operator=(const LoopbackGateway&) = delete;

    int Port() const { return m_port; }
    bool IsTls() const { return m_tls; }
    // The gateway URI an agent is given: "http://127.0.0.1:<port>" or "https://localhost:<port>".
    std::string Uri() const;

    // The next call of the method not yet taken, or null when none came in time.
    std::shared_ptr<GatewayCall> WaitForCall(const std::string& method,
                                             std::chrono::milliseconds timeout = GatewayCall::kWait);
    // The next call of any method not yet taken, or null when none came in time.
    std::shared_ptr<GatewayCall> WaitForNextCall(std::chrono::milliseconds timeout = GatewayCall::kWait);
    // Every call so far, in arrival order.
    std::vector<std::shared_ptr<GatewayCall>> Calls() const;

    // Ends every open call (the clients see CANCELLED) and stops the server.
    void Shutdown();

private:
    class Service;
    friend class Service;

    void Record(const std::shared_ptr<GatewayCall>& call);
    std::shared_ptr<GatewayCall> Take(const std::string* method, std::chrono::milliseconds timeout);

    std::unique_ptr<Service> m_service;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
    bool m_tls = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::shared_ptr<GatewayCall>> m_calls;
    std::vector<bool> m_taken;
};

} // namespace QLTEST
