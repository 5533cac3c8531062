#include "win-common/grpc/GRPCError.h"

#include "win-common/error/Exception.h"
#include "win-common/messages/ReferenceCodes.h"

namespace QLCOMMON {

void GRPCError::Throw(int32_t value, const std::string& text)
{
    throw Exception(RC_000_003, text, value);
}

int32_t GRPCError::ConvertGrpcStatusCode(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::CANCELLED:
        return kCancelled;
    case grpc::StatusCode::INVALID_ARGUMENT:
        return kInvalidArgument;
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        return kDeadlineExceeded;
    case grpc::StatusCode::PERMISSION_DENIED:
        return kPermissionDenied;
    case grpc::StatusCode::INTERNAL:
        return kInternal;
    case grpc::StatusCode::UNAVAILABLE:
        return kUnavailable;
    case grpc::StatusCode::UNAUTHENTICATED:
        return kUnauthenticated;
    default:
        return kFailed;
    }
}

} // namespace QLCOMMON
