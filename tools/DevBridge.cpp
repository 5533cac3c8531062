#include "tools/DevBridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <thread>

#include "tools/StartRemoteRequest.h"

namespace {

using namespace std::chrono_literals;
using QLTEST::GatewayCall;

// The agent takes start requests only with a cookie of the load balancer's form.
constexpr char kStickySession[] = "AWSALB=ql-dev-bridge";
// How long the agent may take to open its relay call once asked.
constexpr auto kRelayWait = 30s;
// How often a waiting loop looks whether it should end.
constexpr auto kSlice = 200ms;
// Bytes read from a client at once, and the chunks that may wait for the agent
// before the client is read again (so the bridge's memory stays bounded).
constexpr std::size_t kChunkBytes = 32768;
constexpr std::size_t kWindow = 64;

std::string PeerOf(int fd)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    char text[INET_ADDRSTRLEN] = "?";
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    }
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

// Writes all the bytes unless the client stops taking them until `ending` is set.
bool SendAll(int fd, const std::string& bytes, const std::atomic<bool>& ending)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        pollfd writable{fd, POLLOUT, 0};
        while (poll(&writable, 1, static_cast<int>(kSlice.count())) == 0) {
            if (ending) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

DevBridge::DevBridge(uint16_t port, int32_t dstPort, BaseSource base, Say say)
    : m_dstPort(dstPort), m_base(std::move(base)), m_say(std::move(say)), m_server([this](int fd) { Serve(fd); }, port)
{
}

DevBridge::~DevBridge()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_claimed.notify_all();
}

bool DevBridge::Claim(const std::shared_ptr<GatewayCall>& call)
{
    const auto id = call->Metadata("remote_connection_session_id");
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto waiting = id ? m_waiting.find(*id) : m_waiting.end();
    if (waiting == m_waiting.end() || waiting->second) {
        return false;
    }
    waiting->second = call;
    m_claimed.notify_all();
    return true;
}

void DevBridge::Serve(int fd)
{
    const std::string id = "bridge-" + std::to_string(++m_clients);
    m_say(id + ": client " + PeerOf(fd) + " accepted");
    const std::shared_ptr<GatewayCall> base = m_base();
    if (!base || base->WaitDone(0ms)) {
        m_say(id + ": no base connection yet; client closed");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting[id] = nullptr;
    }
    base->Send(StartRemoteRequest(m_dstPort, id, kStickySession, 0));
    m_say(id + ": start-remote sent for port " + std::to_string(m_dstPort));
    const std::shared_ptr<GatewayCall> call = WaitForRelay(id);
    if (!call) {
        m_say(id + ": no relay from the agent; client closed");
        return;
    }
    m_say(id + ": relay bound");
    std::atomic<bool> ending{false};
    uint64_t fromAgent = 0;
    std::thread back([&] { fromAgent = AgentToClient(fd, *call, ending); });
    const uint64_t toAgent = ClientToAgent(fd, *call);
    ending = true;
    call->Finish(grpc::Status::OK);
    back.join();
    m_say(id + ": ended, " + std::to_string(toAgent) + " bytes to the agent, " + std::to_string(fromAgent) +
          " bytes from the agent");
}

std::shared_ptr<GatewayCall> DevBridge::WaitForRelay(const std::string& id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_claimed.wait_for(lock, kRelayWait, [&] { return m_stopping || m_waiting[id] != nullptr; });
    std::shared_ptr<GatewayCall> call = m_waiting[id];
    m_waiting.erase(id);
    return call;
}

uint64_t DevBridge::ClientToAgent(int fd, GatewayCall& call)
{
    uint64_t total = 0;
    std::size_t sends = 0;
    std::string buffer(kChunkBytes, '\0');
    while (m_server.WaitReadable(fd)) {
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0 || call.WaitDone(0ms)) {
            break;
        }
        ql::Chunk chunk;
        chunk.set_data(buffer.data(), static_cast<std::size_t>(got));
        call.Send(chunk);
        total += static_cast<uint64_t>(got);
        ++sends;
        while (sends > kWindow && !call.WaitForSent(sends - kWindow, kSlice)) {
            if (m_stopping || call.WaitDone(0ms)) {
                return total;
            }
        }
    }
    return total;
}

uint64_t DevBridge::AgentToClient(int fd, GatewayCall& call, const std::atomic<bool>& ending)
{
    uint64_t total = 0;
    for (std::size_t seen = 0; !ending;) {
        // Asked first: once the agent's reads have ended, every message it sent is there.
        const bool last = call.WaitForReadsEnded(0ms);
        if (call.MessageCount() > seen) {
            ql::Chunk chunk;
            if (!chunk.ParseFromString(call.TakeMessageBytes(seen++)) || !SendAll(fd, chunk.data(), ending)) {
                break;
            }
            total += chunk.data().size();
        } else if (last) {
            break;
        } else {
            call.WaitForMessages(seen + 1, kSlice);
        }
    }
    // The client sees the end, and the wait for its bytes ends too.
    shutdown(fd, SHUT_RDWR);
    return total;
}
