#include "tests/support/LoopbackGateway.h"

#include <stdexcept>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/server_callback.h>

#include "proto/quillora.grpc.pb.h"

namespace QLTEST {

namespace {

std::string ToString(const grpc::ByteBuffer& buffer)
{
    std::vector<grpc::Slice> slices;
    std::string bytes;
    if (buffer.Dump(&slices).ok()) {
        for (const grpc::Slice& slice : slices) {
            bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
        }
    }
    return bytes;
}

grpc::ByteBuffer ToBuffer(const std::string& bytes)
{
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

std::multimap<std::string, std::string> MetadataOf(const grpc::CallbackServerContext* context)
{
    std::multimap<std::string, std::string> metadata;
    for (const auto& [key, value] : context->client_metadata()) {
        metadata.emplace(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
    }
    return metadata;
}

// Drives one call for its GatewayCall: writes what the test sends and finishes as
// the test says. The server-streaming method uses it as it is, having recorded its
// single request.
template <class Base>
class Reactor : public Base {
public:
    explicit Reactor(std::shared_ptr<GatewayCall> call) : m_call(std::move(call))
    {
        m_call->Attach({[this](const std::string& bytes) {
                            m_out = ToBuffer(bytes);
                            this->StartWrite(&m_out);
                        },
                        [this](const grpc::Status& status) { this->Finish(status); }});
    }

    void OnWriteDone(bool ok) override { m_call->OnWriteDone(ok); }
    void OnCancel() override { m_call->OnCancel(); }
    void OnDone() override
    {
        m_call->OnDone();
        delete this;
    }

protected:
    std::shared_ptr<GatewayCall> m_call;

private:
    grpc::ByteBuffer m_out;
};

using WriteReactor = Reactor<grpc::ServerWriteReactor<grpc::ByteBuffer>>;

// The bidirectional methods also read the client's messages until it half-closes.
// A read started before gRPC takes the reactor waits until it does.
class BidiReactor final : public Reactor<grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>> {
public:
    explicit BidiReactor(std::shared_ptr<GatewayCall> call) : Reactor(std::move(call)) { StartRead(&m_in); }

    void OnReadDone(bool ok) override
    {
        if (!ok) {
            m_call->OnReadsEnded();
            return;
        }
        m_call->OnMessage(ToString(m_in));
        StartRead(&m_in);
    }

private:
    grpc::ByteBuffer m_in;
};

using RawService = ql::QuilloraGateway::WithRawCallbackMethod_AgentBaseConnection<
    ql::QuilloraGateway::WithRawCallbackMethod_AgentRemoteConnection<ql::QuilloraGateway::WithRawCallbackMethod_RTT<
        ql::QuilloraGateway::WithRawCallbackMethod_SendCommunicationStatus<ql::QuilloraGateway::Service>>>>;

} // namespace

class LoopbackGateway::Service final : public RawService {
public:
    explicit Service(LoopbackGateway& gateway) : m_gateway(gateway) {}

    grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>*
    AgentBaseConnection(grpc::CallbackServerContext* context) override
    {
        return new BidiReactor(Begin(kBaseConnection, context));
    }
    grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>*
    AgentRemoteConnection(grpc::CallbackServerContext* context) override
    {
        return new BidiReactor(Begin(kRemoteConnection, context));
    }
    grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>* RTT(grpc::CallbackServerContext* context) override
    {
        return new BidiReactor(Begin(kRTT, context));
    }
    grpc::ServerWriteReactor<grpc::ByteBuffer>* SendCommunicationStatus(grpc::CallbackServerContext* context,
                                                                        const grpc::ByteBuffer* request) override
    {
        auto call = std::make_shared<GatewayCall>(kCommunicationStatus, MetadataOf(context));
        call->OnMessage(ToString(*request));
        call->OnReadsEnded();
        m_gateway.Record(call);
        return new WriteReactor(call);
    }

private:
    std::shared_ptr<GatewayCall> Begin(const char* method, grpc::CallbackServerContext* context)
    {
        auto call = std::make_shared<GatewayCall>(method, MetadataOf(context));
        m_gateway.Record(call);
        return call;
    }

    LoopbackGateway& m_gateway;
};

LoopbackGateway::LoopbackGateway() : LoopbackGateway("127.0.0.1", 0, nullptr)
{
}

LoopbackGateway::LoopbackGateway(const IssuedCertificate& certificate) : LoopbackGateway("127.0.0.1", 0, &certificate)
{
}

LoopbackGateway::LoopbackGateway(const std::string& host, int port, const IssuedCertificate* certificate)
    : m_service(std::make_unique<Service>(*this)), m_tls(certificate != nullptr)
{
    std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
    if (certificate != nullptr) {
        grpc::SslServerCredentialsOptions options;
        options.pem_key_cert_pairs.push_back({certificate->keyPem, certificate->chainPem});
        credentials = grpc::SslServerCredentials(options);
    }
    grpc::ServerBuilder builder;
    builder.AddListeningPort(host + ":" + std::to_string(port), credentials, &m_port);
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    if (!m_server || m_port == 0) {
        throw std::runtime_error("loopback gateway: cannot listen on " + host);
    }
}

LoopbackGateway::~LoopbackGateway()
{
    Shutdown();
}

std::string LoopbackGateway::Uri() const
{
    return (m_tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port);
}

std::shared_ptr<GatewayCall> LoopbackGateway::WaitForCall(const std::string& method, std::chrono::milliseconds timeout)
{
    return Take(&method, timeout);
}

std::shared_ptr<GatewayCall> LoopbackGateway::WaitForNextCall(std::chrono::milliseconds timeout)
{
    return Take(nullptr, timeout);
}

std::shared_ptr<GatewayCall> LoopbackGateway::Take(const std::string* method, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::shared_ptr<GatewayCall> found;
    m_arrived.wait_for(lock, timeout, [&] {
        for (std::size_t i = 0; i < m_calls.size(); ++i) {
            if (!m_taken[i] && (method == nullptr || m_calls[i]->Method() == *method)) {
                m_taken[i] = true;
                found = m_calls[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<std::shared_ptr<GatewayCall>> LoopbackGateway::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void LoopbackGateway::Shutdown()
{
    if (m_server) {
        // A deadline in the past cancels the open calls at once.
        m_server->Shutdown(std::chrono::system_clock::now());
        m_server->Wait();
        m_server.reset();
    }
}

void LoopbackGateway::Record(const std::shared_ptr<GatewayCall>& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    m_taken.push_back(false);
    m_arrived.notify_all();
}

} // namespace QLTEST
