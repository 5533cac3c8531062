#pragma once
#include "win-common/grpc/BaseConnectionRequest.h"
#include "win-common/grpc/IGRPCRequestBaseConnection.h"

namespace QLCOMMON {

// The agent's long-lived AgentBaseConnection stream: keep-alive pings out, start-remote
// and password-change requests in.
class IGRPCRequestBaseConnectionAgent : public IGRPCRequestBaseConnection {
public:
    // Sends one keep-alive ping.
    virtual void Write() = 0;
    // Blocks for the gateway's next request and stores it in the record (null: dropped).
    virtual void Read(BaseConnectionRequest* request) = 0;

protected:
    ~IGRPCRequestBaseConnectionAgent() = default;
};

} // namespace QLCOMMON
