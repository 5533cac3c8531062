#pragma once
// The login server part of the development gateway: it answers the agent's
// login with a token and the gateway's address, or with a scripted refusal,
// and reports every login request on a line of its own (never the password).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/LoginServer.h"

class DevLoginServer {
public:
    // certificate: serve HTTPS with it; null: plain HTTP. say: prints a line.
    DevLoginServer(const QLTEST::IssuedCertificate* certificate, std::string gatewayUri,
                   std::function<void(const std::string&)> say);
    ~DevLoginServer();
    DevLoginServer(const DevLoginServer&) = delete;
    DevLoginServer& operator=(const DevLoginServer&) = delete;

    // The QLCoreAPIUri that points the agent here.
    std::string BaseUrl() const { return m_server->BaseUrl(); }

    // "accept" or "refuse <status> <code> [message]": true when the line was
    // one of these.
    bool Command(const std::string& line);

private:
    void Report();

    const std::unique_ptr<QLTEST::LoginServer> m_server;
    const std::string m_gatewayUri;
    const std::function<void(const std::string&)> m_say;
    std::atomic<bool> m_stop{false};
    std::thread m_reporter;
};
