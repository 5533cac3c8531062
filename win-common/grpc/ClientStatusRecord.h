#pragma once
#include <cstdint>

namespace QLCOMMON {

// A client's figures: the agent's own in an RTT answer, the named client's in a status report.
struct ClientStatusRecord {
    float cpu = 0;
    float memory = 0;
    float signal_strength = 0;
    uint64_t up_time = 0;
    uint32_t avg_bitrate_kbps = 0;
};

} // namespace QLCOMMON
