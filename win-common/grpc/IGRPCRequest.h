#pragma once

namespace QLCOMMON {

// Root of the gateway request objects: each drives one call of the gateway protocol.
class IGRPCRequest {
public:
    // Opens the call; throws QLCOMMON::Exception "#000-003" on failure.
    virtual void Start() = 0;
    // Cancels the call; safe from any thread, also while another one reads or writes.
    virtual void Stop() = 0;

protected:
    // Request objects are made only by GRPCRequestFactory as shared objects of their
    // concrete class and are destroyed through that owner, never through an interface.
    ~IGRPCRequest() = default;
};

} // namespace QLCOMMON
