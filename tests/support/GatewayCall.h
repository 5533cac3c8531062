#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <google/protobuf/message.h>
#include <grpcpp/support/status.h>

namespace QLTEST {

// One call that reached the loopback gateway, seen from the gateway's side: what the
// client sent (metadata and messages) and what the test has the gateway answer.
// Sends go out in order; Finish ends the call after the queued sends.
class GatewayCall {
public:
    static constexpr std::chrono::milliseconds kWait{10000};

    // How the gateway's server side carries out a send or the end of the call.
    struct Transport {
        std::function<void(const std::string& bytes)> write;
        std::function<void(const grpc::Status& status)> finish;
    };

    GatewayCall(std::string method, std::multimap<std::string, std::string> metadata);

    const std::string& Method() const { return m_method; }

    // Every value the client sent under the key, in order.
    std::vector<std::string> MetadataValues(const std::string& key) const;
    // The one value under the key, or nothing when the key is missing.
    std::optional<std::string> Metadata(const std::string& key) const;

    // The client's messages so far (serialised).
    std::size_t MessageCount() const;
    std::string MessageBytes(std::size_t index) const;
    template <class T>
    T Message(std::size_t index) const
    {
        T message;
        if (!message.ParseFromString(MessageBytes(index))) {
            throw std::runtime_error("gateway call: message does not parse");
        }
        return message;
    }
    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout = kWait) const;
    // The message's bytes, moved out: a long-lived reader (a relay of a real client)
    // keeps no copy of what it has handled. The count stays as it was.
    std::string TakeMessageBytes(std::size_t index);

    // True once the client's side of the stream has ended (half-close or end of call).
    bool WaitForReadsEnded(std::chrono::milliseconds timeout = kWait) const;

    // Queue a message (or raw bytes, to send what a message class would refuse to make).
    void Send(const google::protobuf::Message& message);
    void SendBytes(const std::string& bytes);
    // End the call with the status once the queued messages are out.
    void Finish(const grpc::Status& status);

    // Ended for good: finished by the gateway, cancelled by the client, or shut down.
    bool WaitDone(std::chrono::milliseconds timeout = kWait) const;
    bool Cancelled() const;
    // Sends that went out successfully.
    std::size_t SentCount() const;
    // True once count sends went out; false when the call ended or the wait ran out first.
    bool WaitForSent(std::size_t count, std::chrono::milliseconds timeout = kWait) const;

    // Called by the server side.
    void Attach(Transport transport);
    void OnMessage(std::string bytes);
    void OnReadsEnded();
    void OnWriteDone(bool ok);
    void OnCancel();
    void OnDone();

private:
    bool WaitFor(std::chrono::milliseconds timeout, const std::function<bool()>& ready) const;
    // Starts the next write or the finish when nothing is in flight. Called without the lock.
    void Pump();

    const std::string m_method;
    const std::multimap<std::string, std::string> m_metadata;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Transport m_transport;
    std::vector<std::string> m_received;
    std::deque<std::string> m_outbox;
    std::optional<grpc::Status> m_finishWith;
    std::size_t m_sent = 0;
    bool m_writing = false;
    bool m_finishing = false;
    bool m_readsEnded = false;
    bool m_cancelled = false;
    bool m_done = false;
};

} // namespace QLTEST
