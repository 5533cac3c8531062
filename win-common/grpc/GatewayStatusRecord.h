#pragma once
#include <cstdint>

namespace QLCOMMON {

// The gateway's figures in a status report.
struct GatewayStatusRecord {
    float cpu = 0;
    float memory = 0;
    float band_width = 0;
    int32_t remote_connections = 0;
    uint64_t viewer_to_agent_delay = 0;
    uint64_t agent_to_viewer_delay = 0;
};

} // namespace QLCOMMON
