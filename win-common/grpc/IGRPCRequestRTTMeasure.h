#pragma once
#include <string>

#include "win-common/grpc/IGRPCRequest.h"
#include "win-common/grpc/RTTMeasureRecord.h"

namespace QLCOMMON {

// The RTT stream of a remote session: the gateway's pings in, the agent's answers out.
class IGRPCRequestRTTMeasure : public IGRPCRequest {
public:
    // Blocks for the next ping and returns its sequence id.
    virtual std::string Read() = 0;
    // Answers a ping.
    virtual void Write(const RTTMeasureRecord& answer) = 0;

protected:
    ~IGRPCRequestRTTMeasure() = default;
};

} // namespace QLCOMMON
