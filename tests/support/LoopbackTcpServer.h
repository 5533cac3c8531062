#pragma once
// A TCP server on 127.0.0.1 and a free port (or a given one, for a development
// server that a person points a client at). Each accepted connection is served
// on a thread of its own by the handler; the server stops and joins them all
// when it goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace QLTEST {

class LoopbackTcpServer {
public:
    // Serves one connection; returns when the peer closes or WaitReadable says stop.
    using Handler = std::function<void(int fd)>;

    // Throws std::system_error when the port cannot be had.
    explicit LoopbackTcpServer(Handler handler, uint16_t port = 0);
    ~LoopbackTcpServer();
    LoopbackTcpServer(const LoopbackTcpServer&) = delete;
    LoopbackTcpServer& operator=(const LoopbackTcpServer&) = delete;

    uint16_t Port() const { return m_port; }

    // Waits for data (or the peer's close) on a served connection; false once the
    // server stops or the connection is being dropped.
    bool WaitReadable(int fd) const;

    // Waits until count connections were accepted in all; false after 10 seconds.
    bool WaitAccepted(size_t count);
    // How many connections were accepted so far.
    size_t Accepted();

    // Ends every connection now being served and waits until they are closed:
    // with a reset (RST) when reset is true, else with an orderly close (FIN).
    void DropConnections(bool reset);

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler m_handler;
    int m_listen = -1;
    int m_wake = -1; // readable once the server stops
    uint16_t m_port = 0;
    std::atomic<bool> m_reset{false};
    std::mutex m_mutex;
    std::condition_variable m_closed;
    std::condition_variable m_acceptedSignal;
    size_t m_accepted = 0;
    std::set<int> m_live;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

} // namespace QLTEST
