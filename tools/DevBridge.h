#pragma once
// The development gateway's bridge: a loopback TCP port of the gateway's own whose
// every client is relayed through the agent to a port of the agent's PC, as a
// viewer's connection is. For each client the gateway asks the agent, on the newest
// base connection, to start a remote connection; the agent's call that carries the
// new session id becomes the client's relay: the client's bytes go to the agent as
// chunks, the agent's chunks go back to the client, and either side's end ends the
// other. One line is said per event, with byte counts at the end.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/GatewayCall.h"
#include "tests/support/LoopbackTcpServer.h"

class DevBridge {
public:
    // The newest base connection, or null.
    using BaseSource = std::function<std::shared_ptr<QLTEST::GatewayCall>()>;
    using Say = std::function<void(const std::string&)>;

    // Listens on 127.0.0.1:port (0: a free one); the agent is asked to connect to
    // dstPort. Throws std::system_error when the port cannot be had.
    DevBridge(uint16_t port, int32_t dstPort, BaseSource base, Say say);
    // Ends every client's relay and joins their threads.
    ~DevBridge();
    DevBridge(const DevBridge&) = delete;
    DevBridge& operator=(const DevBridge&) = delete;

    uint16_t Port() const { return m_server.Port(); }

    // Takes the agent's remote-connection call when it answers a start request of
    // the bridge; false for any other call.
    bool Claim(const std::shared_ptr<QLTEST::GatewayCall>& call);

private:
    // Relays one client from its acceptance to its end.
    void Serve(int fd);
    // The claimed call for the session id, or null when none came in time.
    std::shared_ptr<QLTEST::GatewayCall> WaitForRelay(const std::string& id);
    // Client to agent until the client ends, the call ends or the bridge stops; the byte count.
    uint64_t ClientToAgent(int fd, QLTEST::GatewayCall& call);
    // Agent to client until the agent ends or `ending` is set; then the client's socket is shut.
    uint64_t AgentToClient(int fd, QLTEST::GatewayCall& call, const std::atomic<bool>& ending);

    const int32_t m_dstPort;
    const BaseSource m_base;
    const Say m_say;
    std::atomic<unsigned> m_clients{0};

    std::mutex m_mutex;
    std::condition_variable m_claimed;
    std::map<std::string, std::shared_ptr<QLTEST::GatewayCall>> m_waiting; // session id -> call once claimed
    std::atomic<bool> m_stopping{false};

    QLTEST::LoopbackTcpServer m_server; // last: its threads use the members above
};
