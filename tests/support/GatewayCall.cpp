#include "tests/support/GatewayCall.h"

namespace QLTEST {

GatewayCall::GatewayCall(std::string method, std::multimap<std::string, std::string> metadata)
    : m_method(std::move(method)), m_metadata(std::move(metadata))
{
}

std::vector<std::string> GatewayCall::MetadataValues(const std::string& key) const
{
    std::vector<std::string> values;
    auto [first, last] = m_metadata.equal_range(key);
    for (auto it = first; it != last; ++it) {
        values.push_back(it->second);
    }
    return values;
}

std::optional<std::string> GatewayCall::Metadata(const std::string& key) const
{
    auto it = m_metadata.find(key);
    if (it == m_metadata.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::size_t GatewayCall::MessageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

std::string GatewayCall::MessageBytes(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.at(index);
}

std::string GatewayCall::TakeMessageBytes(std::size_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_received.at(index));
}

bool GatewayCall::WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) const
{
    return WaitFor(timeout, [&] { return m_received.size() >= count; });
}

bool GatewayCall::WaitForReadsEnded(std::chrono::milliseconds timeout) const
{
    return WaitFor(timeout, [&] { return m_readsEnded; });
}

void GatewayCall::Send(const google::protobuf::Message& message)
{
    SendBytes(message.SerializeAsString());
}

void GatewayCall::SendBytes(const std::string& bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outbox.push_back(bytes);
    }
    Pump();
}

void GatewayCall::Finish(const grpc::Status& status)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_finishWith) {
            m_finishWith = status;
        }
    }
    Pump();
}

bool GatewayCall::WaitDone(std::chrono::milliseconds timeout) const
{
    return WaitFor(timeout, [&] { return m_done; });
}

bool GatewayCall::Cancelled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

std::size_t GatewayCall::SentCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

bool GatewayCall::WaitForSent(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_sent >= count || m_done || m_cancelled; });
    return m_sent >= count;
}

void GatewayCall::Attach(Transport transport)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_transport = std::move(transport);
    }
    Pump();
}

void GatewayCall::OnMessage(std::string bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.push_back(std::move(bytes));
    m_changed.notify_all();
}

void GatewayCall::OnReadsEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readsEnded = true;
    m_changed.notify_all();
}

void GatewayCall::OnWriteDone(bool ok)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writing = false;
        if (ok) {
            ++m_sent;
        } else {
            // The stream is gone: nothing more can go out, only the finish.
            m_outbox.clear();
        }
        m_changed.notify_all();
    }
    Pump();
}

void GatewayCall::OnCancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        m_outbox.clear();
        m_changed.notify_all();
    }
    Pump();
}

void GatewayCall::OnDone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
    m_readsEnded = true;
    m_transport = {};
    m_changed.notify_all();
}

bool GatewayCall::WaitFor(std::chrono::milliseconds timeout, const std::function<bool()>& ready) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, ready);
}

void GatewayCall::Pump()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_transport.write || m_writing || m_finishing) {
        return;
    }
    if (!m_outbox.empty()) {
        // One write in flight at a time; the reactor may call back on this thread, so
        // the lock is not held across the call.
        std::string bytes = std::move(m_outbox.front());
        m_outbox.pop_front();
        m_writing = true;
        auto write = m_transport.write;
        lock.unlock();
        write(bytes);
        return;
    }
    if (m_finishWith || m_cancelled) {
        m_finishing = true;
        const grpc::Status status = m_cancelled ? grpc::Status::CANCELLED : *m_finishWith;
        auto finish = m_transport.finish;
        lock.unlock();
        finish(status);
    }
}

} // namespace QLTEST
