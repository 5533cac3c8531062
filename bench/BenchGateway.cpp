#include "bench/BenchGateway.h"

#include <deque>
#include <random>
#include <stdexcept>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/server_callback.h>

#include "proto/quillora.grpc.pb.h"

namespace QLBENCH {

namespace {

constexpr std::size_t kChunk = 32768;

const std::string& Payload()
{
    static const std::string payload = [] {
        std::mt19937 generator(7);
        std::string bytes(kChunk, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(generator());
        }
        return bytes;
    }();
    return payload;
}

std::string SessionOf(const grpc::CallbackServerContext* context)
{
    const auto found = context->client_metadata().find("remote_connection_session_id");
    return found == context->client_metadata().end() ? std::string()
                                                     : std::string(found->second.data(), found->second.size());
}

// One relay stream: reads and counts everything, and sends what its mode says,
// one write at a time. Its own lock is never held across a call into gRPC.
class RelayStream final : public grpc::ServerBidiReactor<ql::Chunk, ql::Chunk> {
public:
    RelayStream(BenchGateway& gateway, const std::string& mode) : m_gateway(gateway)
    {
        m_echo = mode == "echo" || mode == "hello";
        if (mode.rfind("source:", 0) == 0) {
            m_toSource = std::stoull(mode.substr(7));
        }
        if (mode == "hello") {
            m_outbox.push_back("hello");
        }
        StartRead(&m_in);
        Pump();
    }

    void OnReadDone(bool ok) override
    {
        if (!ok) {
            {
                std::lock_guard guard(m_lock);
                m_ended = true;
            }
            Pump();
            return;
        }
        m_gateway.AddReceived(m_in.data().size());
        if (m_echo) {
            {
                std::lock_guard guard(m_lock);
                m_outbox.push_back(m_in.data());
            }
            Pump();
        }
        StartRead(&m_in);
    }

    void OnWriteDone(bool ok) override
    {
        {
            std::lock_guard guard(m_lock);
            m_writing = false;
            m_ended = m_ended || !ok;
        }
        Pump();
    }

    void OnCancel() override
    {
        {
            std::lock_guard guard(m_lock);
            m_ended = true;
        }
        Pump();
    }

    void OnDone() override { delete this; }

private:
    void Pump()
    {
        std::unique_lock lock(m_lock);
        if (m_writing || m_finished) {
            return;
        }
        if (m_ended) {
            m_finished = true;
            lock.unlock();
            Finish(grpc::Status::OK);
            return;
        }
        if (!m_outbox.empty()) {
            m_out.set_data(m_outbox.front());
            m_outbox.pop_front();
        } else if (m_toSource > 0) {
            const std::size_t size = std::min<uint64_t>(kChunk, m_toSource);
            m_out.set_data(Payload().data(), size);
            m_toSource -= size;
        } else {
            return;
        }
        m_writing = true;
        lock.unlock();
        StartWrite(&m_out);
    }

    BenchGateway& m_gateway;
    bool m_echo = false;
    ql::Chunk m_in;
    ql::Chunk m_out;
    std::mutex m_lock;
    std::deque<std::string> m_outbox;
    uint64_t m_toSource = 0;
    bool m_writing = false;
    bool m_ended = false;
    bool m_finished = false;
};

// A call held open without an answer until the client ends it.
class HeldCall final : public grpc::ServerBidiReactor<ql::RTTMeasure, ql::RTTMeasure> {
public:
    HeldCall() { StartRead(&m_in); }
    void OnReadDone(bool ok) override
    {
        if (ok) {
            StartRead(&m_in);
        } else {
            End();
        }
    }
    void OnCancel() override { End(); }
    void OnDone() override { delete this; }

private:
    void End()
    {
        if (!m_finished.exchange(true)) {
            Finish(grpc::Status::CANCELLED);
        }
    }

    ql::RTTMeasure m_in;
    std::atomic<bool> m_finished{false};
};

class HeldStatus final : public grpc::ServerWriteReactor<ql::RTTStatus> {
public:
    void OnCancel() override { Finish(grpc::Status::CANCELLED); }
    void OnDone() override { delete this; }
};

using CallbackMethods =
    ql::QuilloraGateway::WithCallbackMethod_AgentRemoteConnection<ql::QuilloraGateway::WithCallbackMethod_RTT<
        ql::QuilloraGateway::WithCallbackMethod_SendCommunicationStatus<ql::QuilloraGateway::Service>>>;

} // namespace

class BenchGateway::Service final : public CallbackMethods {
public:
    explicit Service(BenchGateway& gateway) : m_gateway(gateway) {}

    grpc::ServerBidiReactor<ql::Chunk, ql::Chunk>* AgentRemoteConnection(grpc::CallbackServerContext* context) override
    {
        return new RelayStream(m_gateway, SessionOf(context));
    }
    grpc::ServerBidiReactor<ql::RTTMeasure, ql::RTTMeasure>* RTT(grpc::CallbackServerContext*) override
    {
        return new HeldCall();
    }
    grpc::ServerWriteReactor<ql::RTTStatus>* SendCommunicationStatus(grpc::CallbackServerContext*,
                                                                     const google::protobuf::Empty*) override
    {
        return new HeldStatus();
    }

private:
    BenchGateway& m_gateway;
};

BenchGateway::BenchGateway() : m_service(std::make_unique<Service>(*this))
{
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
    builder.RegisterService(m_service.get());
    builder.SetMaxReceiveMessageSize(4 << 20);
    m_server = builder.BuildAndStart();
    if (!m_server || m_port == 0) {
        throw std::runtime_error("bench gateway: cannot listen on 127.0.0.1");
    }
}

BenchGateway::~BenchGateway()
{
    m_server->Shutdown(std::chrono::system_clock::now());
    m_server->Wait();
}

std::string BenchGateway::Uri() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void BenchGateway::ResetReceived()
{
    std::lock_guard guard(m_lock);
    m_received = 0;
}

bool BenchGateway::WaitReceived(uint64_t total, std::chrono::seconds limit)
{
    std::unique_lock lock(m_lock);
    m_waitingFor = total;
    const bool reached = m_changed.wait_for(lock, limit, [&] { return m_received >= total; });
    m_waitingFor = UINT64_MAX;
    return reached;
}

uint64_t BenchGateway::Received()
{
    std::lock_guard guard(m_lock);
    return m_received;
}

void BenchGateway::AddReceived(uint64_t bytes)
{
    std::lock_guard guard(m_lock);
    m_received += bytes;
    if (m_received >= m_waitingFor) {
        m_changed.notify_all();
    }
}

} // namespace QLBENCH
