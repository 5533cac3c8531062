#pragma once
// A service end of a pipe on the real pipe classes that answers as the test
// scripts it: on a thread of its own it takes each new client (the previous one
// is dropped), reads every request whole and writes the next scripted reply,
// piece by piece with a short gap between, so that a client sees a frame split
// or several frames in one read. An empty piece stands for a long pause (an
// answer that comes late). A request beyond the script gets no reply.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win-common/pipe/MsgHeader.h"

namespace QLCOMMON {
class NamedPipe;
}

namespace QLTEST {

class ScriptedPipeServer {
public:
    // The plain bytes of one reply, in the pieces to write them in.
    using Reply = std::vector<std::vector<uint8_t>>;

    explicit ScriptedPipeServer(const std::wstring& pipeName,
                                std::chrono::milliseconds longPause = std::chrono::milliseconds(4000));
    ~ScriptedPipeServer();
    ScriptedPipeServer(const ScriptedPipeServer&) = delete;
    ScriptedPipeServer& operator=(const ScriptedPipeServer&) = delete;

    // Adds replies to the script, one per request to come.
    void Script(std::vector<Reply> replies);
    // Writes the reply to the client now (or to the next one when none is there).
    void Push(Reply reply);

    // The types of the requests read so far, in order.
    std::vector<uint32_t> Requests() const;
    // Their headers as they came (size, type, version, result).
    std::vector<QLCOMMON::SVC_UI_PRTCL::MsgHeader> Headers() const;
    // The clients taken so far.
    int Connections() const { return m_connections.load(); }

private:
    void Write(QLCOMMON::NamedPipe& pipe, const Reply& reply) const;

    const std::chrono::milliseconds m_long_pause;
    mutable std::mutex m_lock;
    std::deque<Reply> m_script;
    std::deque<Reply> m_pushed;
    std::vector<QLCOMMON::SVC_UI_PRTCL::MsgHeader> m_requests;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

} // namespace QLTEST
