#pragma once
#include <string>

#include "grpc/ClientStatusRecord.h"
#include "grpc/GatewayStatusRecord.h"

namespace QLCOMMON {

// One status report of the gateway.
struct RTTStatusRecord {
    std::string status;
    GatewayStatusRecord gateway;
    ClientStatusRecord client;
};

} // namespace QLCOMMON
