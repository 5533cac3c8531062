#pragma once
// A tray program's end of a service's status pipe, on the real pipe classes:
// it connects to the pipe of a service id and reads the connection-state
// messages in the order the service sent them.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"

namespace QLTEST {

class StatusPipeClient {
public:
    using State = QLCOMMON::SVC_UI_PRTCL::ConnectionState;
    using UpdateNotice = QLCOMMON::SVC_UI_PRTCL::ResponseCheckForUpdates;

    // Connects to "tv_agent_gui_msg_from_svc_<serviceId>", waiting while the
    // service has not made the pipe yet; Connected() tells whether it did.
    explicit StatusPipeClient(const std::string& serviceId);
    StatusPipeClient(const StatusPipeClient&) = delete;
    StatusPipeClient& operator=(const StatusPipeClient&) = delete;

    bool Connected() const { return m_pipe->IsConnected(); }

    // The next connection-state message, other messages passed over; nothing
    // when none came within the wait or the service closed its end.
    std::optional<State> Next(std::chrono::milliseconds wait = kWait);
    // Reads on until a connection-state message that satisfies `wanted` comes.
    std::optional<State> NextMatching(const std::function<bool(const State&)>& wanted,
                                      std::chrono::milliseconds wait = kWait);
    std::optional<State> NextWithStatus(int32_t status, std::chrono::milliseconds wait = kWait);
    // The next update notice; connection-state messages read on the way go to Seen().
    std::optional<UpdateNotice> NextUpdateNotice(std::chrono::milliseconds wait = kWait);
    // Every connection-state message read so far, in order.
    const std::vector<State>& Seen() const { return m_seen; }

    // True once the service has closed its end (what is still buffered is read
    // first); false when it stays open for the whole wait.
    bool ClosedByService(std::chrono::milliseconds wait = kWait);

    static constexpr std::chrono::milliseconds kWait{20000};

private:
    // The next message of any kind the reader knows; null when none came
    // within the wait or the service closed its end.
    std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase> NextMessage(std::chrono::milliseconds wait);
    // The next message of the type; connection-state messages read on the way
    // (and one of that type) go to Seen().
    template <class Message>
    std::optional<Message> NextOf(std::chrono::milliseconds wait);

    std::shared_ptr<QLCOMMON::NamedPipe> m_pipe;
    std::vector<State> m_seen;
};

} // namespace QLTEST
