#pragma once
#include <memory>
#include <string>

#include <grpcpp/client_context.h>
#include <grpcpp/support/sync_stream.h>

#include "proto/quillora.grpc.pb.h"
#include "win-common/grpc/GRPCStream.h"
#include "win-common/grpc/IGRPCRequestRTTReceiver.h"

namespace QLCOMMON {

// A remote session's SendCommunicationStatus call, on the channel of its
// remote-connection request.
class GRPCRequestRTTReceiver final : public IGRPCRequestRTTReceiver {
public:
    explicit GRPCRequestRTTReceiver(std::shared_ptr<ql::QuilloraGateway::Stub> stub);
    ~GRPCRequestRTTReceiver();

    GRPCRequestRTTReceiver(const GRPCRequestRTTReceiver&) = delete;
    GRPCRequestRTTReceiver& operator=(const GRPCRequestRTTReceiver&) = delete;

    // The call's metadata; when the stub is missing or a text is empty, the result is
    // whether an earlier Init succeeded.
    bool Init(const std::string& token, const std::string& baseConnectionSessionId,
              const std::string& remoteConnectionSessionId, const std::string& stickySession,
              const std::string& accountName);

    void Start() override;
    void Stop() override;
    RTTStatusRecord Read() override;

private:
    std::shared_ptr<ql::QuilloraGateway::Stub> m_stub;
    grpc::ClientContext m_context;
    GRPCStream<grpc::ClientReader<ql::RTTStatus>> m_stream;
    bool m_initialized = false;
};

} // namespace QLCOMMON
