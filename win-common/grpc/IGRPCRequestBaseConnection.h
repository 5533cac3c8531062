#pragma once
#include "win-common/grpc/IGRPCRequest.h"

namespace QLCOMMON {

// The base connection as its holder keeps it; cast to IGRPCRequestBaseConnectionAgent to use it.
class IGRPCRequestBaseConnection : public IGRPCRequest {
protected:
    ~IGRPCRequestBaseConnection() = default;
};

} // namespace QLCOMMON
