#pragma once
#include "win-common/grpc/IGRPCRequest.h"
#include "win-common/grpc/RTTStatusRecord.h"

namespace QLCOMMON {

// The SendCommunicationStatus stream of a remote session: the gateway's status reports.
class IGRPCRequestRTTReceiver : public IGRPCRequest {
public:
    // Blocks for the next status report.
    virtual RTTStatusRecord Read() = 0;

protected:
    ~IGRPCRequestRTTReceiver() = default;
};

} // namespace QLCOMMON
