#pragma once
// What the service asks of a proxy auto-configuration script: fetch it from
// its URL, run its FindProxyForURL for one URL, and read the answer as a list
// of HTTP proxies. Every step is bounded; nothing is cached between calls.

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/PacStatus.h"

namespace QLPLATFORM {

class ProxyAutoConfig {
public:
    struct Limits {
        std::chrono::milliseconds fetchTimeout{10000};
        size_t maxScriptBytes = 1024UL * 1024;
        std::chrono::milliseconds evaluationLimit{5000};
    };

    struct Result {
        PacStatus status = PacStatus::Ok;
        // "host:port" entries joined by ";"; empty: connect directly.
        std::string proxyList;
    };

    // The helper program named by SetHelperPath, the limits of SetDefaultLimits.
    ProxyAutoConfig();
    ProxyAutoConfig(std::string helperPath, const Limits& limits);

    // The evaluation helper for later default-made objects; by default
    // tv_agent_pac beside the running program. Set during start-up only.
    static void SetHelperPath(std::string path);
    // The limits of later default-made objects; by default those above. Set
    // during start-up only.
    static void SetDefaultLimits(const Limits& limits);

    Result FindProxyForUrl(const std::string& scriptUrl, const std::string& url, const std::string& host) const;

private:
    std::string m_helperPath;
    Limits m_limits;
};

} // namespace QLPLATFORM
