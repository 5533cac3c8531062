#pragma once
// A gateway of the QuilloraGateway protocol on a free loopback port for the
// relay benchmark: it keeps no copy of what it relays. What a relay stream
// does is chosen by its "remote_connection_session_id":
//   "sink"        counts the bytes it receives;
//   "source:N"    sends N bytes in chunks of 32 KiB and counts what it receives;
//   "echo"        sends every chunk back as it came;
//   "hello"       sends one short chunk, then echoes.
// The RTT and status calls are held open, answering nothing, until cancelled.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace grpc {
class Server;
}

namespace QLBENCH {

class BenchGateway {
public:
    BenchGateway();
    ~BenchGateway();
    BenchGateway(const BenchGateway&) = delete;
    BenchGateway& operator=(const BenchGateway&) = delete;

    // "http://127.0.0.1:<port>"
    std::string Uri() const;

    // Bytes received on every relay stream since the last call, then zero.
    void ResetReceived();
    // Waits until at least total bytes were received since the reset; false
    // after the limit.
    bool WaitReceived(uint64_t total, std::chrono::seconds limit = std::chrono::seconds(120));
    uint64_t Received();

    // Called by the streams.
    void AddReceived(uint64_t bytes);

private:
    class Service;

    std::unique_ptr<Service> m_service;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;

    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_received = 0;
    // A waiter to wake, and the total it waits for.
    uint64_t m_waitingFor = UINT64_MAX;
};

} // namespace QLBENCH
