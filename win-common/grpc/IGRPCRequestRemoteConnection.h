#pragma once
#include <cstddef>

#include "win-common/grpc/IGRPCRequest.h"

namespace QLCOMMON {

// One remote session's AgentRemoteConnection stream: the relayed bytes in chunks both ways.
class IGRPCRequestRemoteConnection : public IGRPCRequest {
public:
    // Sends the bytes as one chunk; true, or throws.
    virtual bool Write(const void* data, std::size_t size) = 0;
    // Blocks for the next chunk and returns the number of its bytes.
    virtual std::size_t Read() = 0;
    // Copies out the chunk that Read returned (size must be Read's count) and clears it.
    virtual bool GetData(void* destination, std::size_t size) = 0;

protected:
    ~IGRPCRequestRemoteConnection() = default;
};

} // namespace QLCOMMON
