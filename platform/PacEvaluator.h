#pragma once
// Runs a proxy auto-configuration script's FindProxyForURL in a short-lived
// helper process (tv_agent_pac, libpacparser) with a wall-clock limit, so a
// hostile or looping script can neither hang nor take over the service. The
// helper holds none of the service's memory or descriptors and, when started
// by root, drops its privileges before it reads the script.

#include <chrono>
#include <string>

#include "platform/PacStatus.h"

namespace QLPLATFORM {

class PacEvaluator {
public:
    PacEvaluator(std::string helperPath, std::chrono::milliseconds limit);

    // answer: the script's return value as text, when the status is Ok.
    PacStatus Evaluate(const std::string& script, const std::string& url, const std::string& host,
                       std::string& answer) const;

private:
    std::string m_helperPath;
    std::chrono::milliseconds m_limit;
};

} // namespace QLPLATFORM
