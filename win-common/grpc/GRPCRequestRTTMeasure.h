#pragma once
#include <memory>
#include <string>

#include <grpcpp/client_context.h>
#include <grpcpp/support/sync_stream.h>

#include "proto/quillora.grpc.pb.h"
#include "win-common/grpc/GRPCStream.h"
#include "win-common/grpc/IGRPCRequestRTTMeasure.h"

namespace QLCOMMON {

// A remote session's RTT call, on the channel of its remote-connection request.
class GRPCRequestRTTMeasure final : public IGRPCRequestRTTMeasure {
public:
    explicit GRPCRequestRTTMeasure(std::shared_ptr<ql::QuilloraGateway::Stub> stub);
    ~GRPCRequestRTTMeasure();

    GRPCRequestRTTMeasure(const GRPCRequestRTTMeasure&) = delete;
    GRPCRequestRTTMeasure& operator=(const GRPCRequestRTTMeasure&) = delete;

    // The call's metadata; false when the stub is missing or any text is empty.
    bool Init(const std::string& token, const std::string& baseConnectionSessionId,
              const std::string& remoteConnectionSessionId, const std::string& stickySession,
              const std::string& accountName, const std::string& appEdition, const std::string& appVersion,
              const std::string& appType, const std::string& osType, const std::string& osVersion);

    void Start() override;
    void Stop() override;
    std::string Read() override;
    void Write(const RTTMeasureRecord& answer) override;

private:
    std::shared_ptr<ql::QuilloraGateway::Stub> m_stub;
    grpc::ClientContext m_context;
    GRPCStream<grpc::ClientReaderWriter<ql::RTTMeasure, ql::RTTMeasure>> m_stream;
    bool m_initialized = false;
};

} // namespace QLCOMMON
