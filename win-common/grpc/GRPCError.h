#pragma once
#include <cstdint>
#include <string>

#include <grpcpp/support/status_code_enum.h>

namespace QLCOMMON {

// The internal numbers that refine "#000-003", the reference code of every failure of
// a gateway call, and the mapping of a call's final gRPC status onto them.
class GRPCError {
public:
    enum Value : int32_t {
        kUnauthenticated = -92,
        kFailed = -93, // any other status; bad use or bad data; an exception while opening
        kInternal = -94,
        kUnavailable = -95,
        kDeadlineExceeded = -96,
        kCancelled = -100,  // the call was stopped
        kMissingKey = -195, // RTT sequence id or status text empty
        kRTTOpenFailed = -196,
        kWriteFailed = -197,
        kReadException = -198,
        kNoSequenceId = -199,
        kNoStream = -200,
        kInvalidArgument = -299,
        kPermissionDenied = -300,
    };

    // Throws QLCOMMON::Exception "#000-003" with the text and the value.
    [[noreturn]] static void Throw(int32_t value, const std::string& text = std::string());

    // The number for a stream's final status code.
    static int32_t ConvertGrpcStatusCode(grpc::StatusCode code);
};

} // namespace QLCOMMON
