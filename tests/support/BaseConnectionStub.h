#pragma once
// Stands in for the gateway base stream in login tests: records each start
// and stop, and comes up (or not) as the test says.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "win-common/grpc/IBaseConnection.h"

namespace QLTEST {

class BaseConnectionStub : public QLCOMMON::IBaseConnection {
public:
    struct Started {
        std::string gatewayUri;
        std::string token;
        std::string proxyHost;
        std::string baseConnectionId;
    };

    void Start(const std::string& gatewayUri, const std::string& token, const QLCOMMON::ProxyInfo& proxy,
               const std::string& baseConnectionId) override;
    void Stop() override;
    bool IsConnect() override { return m_connected; }

    // Whether a start brings the stream up (default: yes).
    std::atomic<bool> comesUp{true};
    // Runs inside Stop, before it returns (a stream's threads ending).
    std::function<void()> onStop;

    std::vector<Started> Starts() const;
    int Stops() const { return m_stops; }

private:
    mutable std::mutex m_lock;
    std::vector<Started> m_starts;
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_stops{0};
};

} // namespace QLTEST
