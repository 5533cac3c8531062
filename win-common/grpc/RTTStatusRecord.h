#pragma once
#include <string>

#include "win-common/grpc/ClientStatusRecord.h"
#include "win-common/grpc/GatewayStatusRecord.h"

namespace QLCOMMON {

// One status report of the gateway.
struct RTTStatusRecord {
    std::string status;
    GatewayStatusRecord gateway;
    ClientStatusRecord client;
};

} // namespace QLCOMMON
