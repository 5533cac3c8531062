#include "agent/BroadCastStatus.h"

#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "agent/StatusSender.h"
#include "platform/PollSet.h"
#include "win-common/error/Exception.h"
#include "win-common/log/Log.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/PipeName.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLAGENT {

using QLCOMMON::ConnectionStatus;
using QLCOMMON::Exception;
using QLCOMMON::LOG_ANNOYING;
using QLCOMMON::Logger;
using QLCOMMON::LogRecord;
using QLCOMMON::NamedPipe;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Passes stay this far apart, so that wake-ups in a burst share one.
constexpr std::chrono::milliseconds kPassSpacing{1};
// How often the loop looks at the stop flag when nobody wakes it.
constexpr int kStopLookMs = 250;

void Notified(const char* text, const void* self)
{
    QLCOMMON::Log(QLCOMMON::LOG_INFO, LogRecord(text).AddCaller(self));
}

} // namespace

BroadCastStatus::BroadCastStatus(const std::wstring& serviceId)
    : m_pipe_name(QLCOMMON::PipeName::WithServiceId(QLCOMMON::PipeName::kStatus, serviceId))
{
}

BroadCastStatus::~BroadCastStatus() = default;

void BroadCastStatus::PostStatus(int32_t status, int32_t code, const std::wstring& text, int32_t flag)
{
    Guard guard(m_lock);
    Logger::Write(LOG_ANNOYING, L"post status=" + std::to_wstring(status) + L",code=" + std::to_wstring(code) +
                                    L",flag=" + std::to_wstring(flag));
    {
        Guard recordGuard(m_record.m_lock);
        m_record.m_status = status;
        m_record.m_flag = flag;
        m_record.m_text = text;
        m_record.m_code = code;
    }
    m_status_changed.exchange(true);
}

void BroadCastStatus::PostPasswordInfo(int32_t period, uint32_t changedAt)
{
    Guard guard(m_lock);
    {
        Guard recordGuard(m_record.m_lock);
        m_record.m_password_period = period;
        m_record.m_password_changed_at = changedAt;
    }
    m_status_changed.exchange(true);
}

void BroadCastStatus::PostUpdateStatus(int32_t result, bool restart)
{
    {
        Guard recordGuard(m_record.m_lock);
        m_record.m_update_result = result;
        m_record.m_update_restart = restart;
    }
    m_update_notice.exchange(true);
}

void BroadCastStatus::CancelErrorStatusConnecting()
{
    CancelErrorStatus(ConnectionStatus::Connecting);
}

void BroadCastStatus::CancelErrorStatusDisconnected()
{
    CancelErrorStatus(ConnectionStatus::Disconnected);
}

void BroadCastStatus::PostError(ConnectionStatus state, int32_t code, const std::wstring& text)
{
    Guard guard(m_lock);
    m_last_code = code;
    m_last_text = text;
    m_last_error_flag = 1;
    PostStatus(QLCOMMON::ToWire(state), code, text, 1);
}

void BroadCastStatus::PostCleared(ConnectionStatus state)
{
    Guard guard(m_lock);
    m_last_error_flag = 0;
    m_last_code = 0;
    m_last_text.clear();
    PostStatus(QLCOMMON::ToWire(state), 0, L"", 0);
}

void BroadCastStatus::PostKeepingError(ConnectionStatus state)
{
    Guard guard(m_lock);
    PostStatus(QLCOMMON::ToWire(state), m_last_code, m_last_text, m_last_error_flag);
}

void BroadCastStatus::PostErrorKeepingState(int32_t code, const std::wstring& text)
{
    Guard guard(m_lock);
    int32_t state = 0;
    {
        Guard recordGuard(m_record.m_lock);
        state = m_record.m_status;
    }
    // The state shown, whatever was posted: a raw post may have left any number.
    PostError(static_cast<ConnectionStatus>(state), code, text);
}

void BroadCastStatus::NotifySettingsChanged()
{
    m_settings_changed.exchange(true);
}

void BroadCastStatus::CancelErrorStatus(ConnectionStatus status)
{
    Guard guard(m_lock);
    m_last_error_flag = 0;
    PostStatus(QLCOMMON::ToWire(status), m_last_code, m_last_text, 0);
}

void BroadCastStatus::Run(const std::atomic<bool>& running)
{
    while (running.load()) {
        WaitForWork(running);
        // A new listening end is made right after an accept, before any client
        // can go: the socket's name stays while the loop runs.
        Accept();
        Listen();
        DropGoneClients();
        if (m_status_changed.load()) {
            SendConnectionState();
        }
        if (m_update_notice.load()) {
            SendUpdateNotice();
        }
        if (m_settings_changed.load()) {
            SendSettingsChanged();
        }
    }
    // The last reference to each client goes here, which disconnects it.
    m_clients.clear();
}

void BroadCastStatus::Wake()
{
    m_wake.Wake();
}

void BroadCastStatus::WaitForWork(const std::atomic<bool>& running)
{
    std::this_thread::sleep_for(kPassSpacing);
    if (!m_wake.IsValid()) {
        // Without its wake-up the loop polls, as it did when that was its way.
        return;
    }
    QLPLATFORM::PollSet waits;
    waits.AddReadable(m_wake.Descriptor());
    if (m_listen_pipe && m_listen_pipe->WaitHandle() >= 0) {
        waits.AddReadable(m_listen_pipe->WaitHandle());
    }
    for (const std::shared_ptr<NamedPipe>& client : m_clients) {
        if (client && client->WaitHandle() >= 0) {
            waits.AddStream(client->WaitHandle(), client->IsWritePending());
        }
    }
    // The first pass makes the listening end: nothing to wait for before it.
    const bool firstPass = !m_listen_pipe;
    while (!firstPass && running.load() && waits.Wait(kStopLookMs) == 0) {
    }
    m_wake.Take();
}

void BroadCastStatus::Listen()
{
    if (m_listen_pipe) {
        return;
    }
    try {
        m_listen_pipe = std::make_shared<NamedPipe>();
        // A failed Create keeps its end in the slot: no further end is made,
        // and so its failure is reported once, not on every pass.
        if (m_listen_pipe->Create(m_pipe_name) && !m_listen_pipe->Listen()) {
            Logger::Write(LOG_ANNOYING, L"Failed to Listen.");
        }
    } catch (const std::bad_alloc& e) {
        Logger::WriteRecord(QLCOMMON::LOG_WARNING, LogRecord(e.what()).AddFunction("QLAGENT::BroadCastStatus::Run"));
    }
}

void BroadCastStatus::Accept()
{
    // Accept starts the connection afresh: no write pending, both counters 0.
    if (m_listen_pipe && m_listen_pipe->Accept()) {
        m_clients.push_back(std::move(m_listen_pipe));
        m_listen_pipe.reset();
    }
}

void BroadCastStatus::DropGoneClients()
{
    for (std::size_t i = 0; i < m_clients.size();) {
        uint32_t available = 0;
        if (!m_clients[i]->Peek(&available)) {
            m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(i));
            Logger::Write(LOG_ANNOYING, L"Disconnected(state)2");
        } else if (available > 0) {
            // The tray programs only read here: a client that writes is none of
            // them, and what it sends would sit unread for as long as it stays.
            m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(i));
            Logger::Write(LOG_ANNOYING, L"A client wrote to the status pipe; dropped.");
        } else {
            ++i;
        }
    }
}

template <typename SendTo>
void BroadCastStatus::ForEachClient(int stage, SendTo sendTo)
{
    for (std::size_t i = 0; i < m_clients.size();) {
        try {
            const std::shared_ptr<NamedPipe>& client = m_clients[i];
            if (!client) {
                throw Exception(QLCOMMON::RC_010_002, "The tray program has gone.");
            }
            // A tray program that has not taken the previous message is not
            // waited for: it would hold every other client and every poster.
            if (client->IsWritePending()) {
                client->Close();
                throw Exception(QLCOMMON::RC_000_007, "The tray program does not read its messages.");
            }
            sendTo(client);
            ++i;
        } catch (const Exception& e) {
            DropClient(i, stage, e);
        }
    }
}

void BroadCastStatus::WriteOrThrow(QLCOMMON::SVC_UI_PRTCL::MsgBase& message, const std::shared_ptr<NamedPipe>& client,
                                   const char* what)
{
    if (!QLCOMMON::SVC_UI_PRTCL::WriteMessage(message, client, true)) {
        client->Close();
        throw Exception(QLCOMMON::RC_000_007, what);
    }
}

// Each message is made under the locks and written after they are released:
// a poster never waits for a write, and every client of a pass gets the same
// message.
void BroadCastStatus::SendConnectionState()
{
    std::optional<QLCOMMON::SVC_UI_PRTCL::ConnectionState> message;
    {
        Guard guard(m_lock);
        m_status_changed.exchange(false);
        if (m_clients.empty()) {
            return;
        }
        message = m_record.Message();
    }
    ForEachClient(3, [&message](const std::shared_ptr<NamedPipe>& client) {
        if (!StatusSender::IsValidStatus(message->status)) {
            throw Exception(QLCOMMON::RC_010_001, "The connection state is not valid.", message->status);
        }
        uint32_t available = 0;
        if (!client->Peek(&available)) {
            throw Exception(QLCOMMON::RC_010_002, "The tray program has gone.");
        }
        WriteOrThrow(*message, client, "The connection state could not be written.");
    });
}

void BroadCastStatus::SendUpdateNotice()
{
    QLCOMMON::SVC_UI_PRTCL::ResponseCheckForUpdates message;
    message.result = 0;
    {
        Guard guard(m_lock);
        m_update_notice.exchange(false);
        Guard recordGuard(m_record.m_lock);
        message.restart = m_record.m_update_restart;
        message.outcome = m_record.m_update_result;
    }
    ForEachClient(4, [this, &message](const std::shared_ptr<NamedPipe>& client) {
        WriteOrThrow(message, client, "The update notice could not be written.");
        Notified("Updating notified.", this);
    });
}

void BroadCastStatus::SendSettingsChanged()
{
    {
        Guard guard(m_lock);
        m_settings_changed.exchange(false);
    }
    QLCOMMON::SVC_UI_PRTCL::UpdateSettings message;
    message.result = 0;
    ForEachClient(4, [this, &message](const std::shared_ptr<NamedPipe>& client) {
        WriteOrThrow(message, client, "The settings notice could not be written.");
        Notified("Update settings notified.", this);
    });
}

void BroadCastStatus::DropClient(std::size_t index, int stage, const Exception& failure)
{
    m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
    Logger::Write(LOG_ANNOYING, L"Disconnected(state)" + std::to_wstring(stage));
    LogRecord report;
    report.SetMessageId(failure.GetCode());
    if (failure.IsCode(QLCOMMON::RC_000_007)) {
        report.Add(L"source", L"StatusSender").Add(L"dest", m_pipe_name);
    } else if (failure.IsCode(QLCOMMON::RC_010_001)) {
        Guard recordGuard(m_record.m_lock);
        report.Add("connect status", m_record.m_status).Add("status message code", m_record.m_code);
    }
    QLCOMMON::ErrorMessage::Report(report, std::wstring(), 0, 0, true);
}

} // namespace QLAGENT
