#pragma once
// A scripted HTTP CONNECT proxy on 127.0.0.1 and a free port. It records each
// request head it is sent, answers with the scripted pieces (each sent on its own,
// a short pause apart, so that the client sees them arrive separately). Given a
// tunnel port, it then relays bytes both ways between the client and 127.0.0.1 on
// that port, whatever host the request named; else it closes the connection.
// Without pieces it never answers and holds the connection until the client goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackTcpServer.h"

namespace QLTEST {

class ConnectProxyRecorder {
public:
    explicit ConnectProxyRecorder(std::vector<std::string> answer, uint16_t tunnelPort = 0);
    ~ConnectProxyRecorder();
    ConnectProxyRecorder(const ConnectProxyRecorder&) = delete;
    ConnectProxyRecorder& operator=(const ConnectProxyRecorder&) = delete;

    uint16_t Port() const { return m_server.Port(); }
    // Every request head received so far, each up to and including its blank line.
    std::vector<std::string> Requests();

private:
    void Serve(int fd);
    void Relay(int client, int upstream);

    const std::vector<std::string> m_answer;
    const uint16_t m_tunnelPort;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    LoopbackTcpServer m_server; // last: its threads use the members above
};

} // namespace QLTEST
