#pragma once
#include <string>

namespace QLCOMMON {

// What the agent tells the gateway about itself on the RTT call.
struct AgentAppInfo {
    std::string app_edition;
    std::string app_version;
    std::string app_type;
    std::string os_type;
    std::string os_version;
};

} // namespace QLCOMMON
