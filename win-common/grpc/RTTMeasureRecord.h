#pragma once
#include <string>

#include "win-common/grpc/ClientStatusRecord.h"

namespace QLCOMMON {

// One answer to an RTT ping.
struct RTTMeasureRecord {
    std::string sequence_id;
    ClientStatusRecord client;
};

} // namespace QLCOMMON
