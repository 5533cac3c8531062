#include "tests/support/ScriptedPipeServer.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "win-common/pipe/MsgBase.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLTEST {

namespace {

constexpr std::chrono::milliseconds kPass{2};
constexpr std::chrono::milliseconds kPieceGap{50};

} // namespace

void ScriptedPipeServer::Write(QLCOMMON::NamedPipe& pipe, const Reply& reply) const
{
    for (std::size_t i = 0; i < reply.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(kPieceGap);
        }
        const std::vector<uint8_t>& piece = reply[i];
        if (piece.empty()) {
            std::this_thread::sleep_for(m_long_pause);
        } else if (!pipe.WriteAsync(piece.data(), static_cast<uint32_t>(piece.size())) || !pipe.WaitWrite()) {
            return;
        }
    }
}

ScriptedPipeServer::ScriptedPipeServer(const std::wstring& pipeName, std::chrono::milliseconds longPause)
    : m_long_pause(longPause)
{
    // The socket is there when the constructor returns.
    auto listening = std::make_shared<QLCOMMON::NamedPipe>();
    if (!listening->Create(pipeName) || !listening->Listen()) {
        throw std::runtime_error("cannot make the pipe");
    }
    m_thread = std::thread([this, pipeName, listening]() mutable {
        std::shared_ptr<QLCOMMON::NamedPipe> waiting = std::move(listening);
        std::shared_ptr<QLCOMMON::NamedPipe> client;
        while (m_running.load()) {
            if (waiting->Accept()) {
                ++m_connections;
                client = std::move(waiting);
                waiting = std::make_shared<QLCOMMON::NamedPipe>();
                waiting->Create(pipeName);
                waiting->Listen();
            }
            if (!client) {
                std::this_thread::sleep_for(kPass);
                continue;
            }
            Reply reply;
            bool have = false;
            {
                std::lock_guard guard(m_lock);
                if (!m_pushed.empty()) {
                    reply = std::move(m_pushed.front());
                    m_pushed.pop_front();
                    have = true;
                }
            }
            uint32_t waitingBytes = 0;
            if (!have && client->Peek(&waitingBytes) && waitingBytes >= 16) {
                std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase> request;
                QLCOMMON::SVC_UI_PRTCL::ReadMessage(client, request);
                std::lock_guard guard(m_lock);
                m_requests.push_back(request ? static_cast<QLCOMMON::SVC_UI_PRTCL::MsgHeader>(*request)
                                             : QLCOMMON::SVC_UI_PRTCL::MsgHeader{0, 0, 0, 0});
                if (!m_script.empty()) {
                    reply = std::move(m_script.front());
                    m_script.pop_front();
                    have = true;
                }
            }
            if (have) {
                Write(*client, reply);
            } else {
                std::this_thread::sleep_for(kPass);
            }
        }
    });
}

ScriptedPipeServer::~ScriptedPipeServer()
{
    m_running = false;
    m_thread.join();
}

void ScriptedPipeServer::Script(std::vector<Reply> replies)
{
    std::lock_guard guard(m_lock);
    for (Reply& reply : replies) {
        m_script.push_back(std::move(reply));
    }
}

void ScriptedPipeServer::Push(Reply reply)
{
    std::lock_guard guard(m_lock);
    m_pushed.push_back(std::move(reply));
}

std::vector<uint32_t> ScriptedPipeServer::Requests() const
{
    std::lock_guard guard(m_lock);
    std::vector<uint32_t> types;
    types.reserve(m_requests.size());
    for (const QLCOMMON::SVC_UI_PRTCL::MsgHeader& header : m_requests) {
        types.push_back(header.type);
    }
    return types;
}

std::vector<QLCOMMON::SVC_UI_PRTCL::MsgHeader> ScriptedPipeServer::Headers() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

} // namespace QLTEST
