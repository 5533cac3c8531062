#include "agent/RequestReceiver.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

#include "agent/BroadCastStatus.h"
#include "agent/ILoginMessages.h"
#include "agent/SettingHandlerService.h"
#include "agent/SettingMgr.h"
#include "agent/StatusSender.h"
#include "platform/PeerFileAccess.h"
#include "platform/PollSet.h"
#include "win-common/error/Exception.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/PipeName.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SettingMessage.h"
#include "win-common/pipe/SvcUiPrtcl.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENT {

using QLCOMMON::Log;
using QLCOMMON::Logger;
using QLCOMMON::LogRecord;
using QLCOMMON::NamedPipe;
using namespace QLCOMMON::SVC_UI_PRTCL;

namespace {

constexpr std::chrono::milliseconds kPass{10};
// How often the loop looks at the stop flag when nobody wakes it.
constexpr int kStopLookMs = 250;

void Report(LogRecord& record)
{
    QLCOMMON::ErrorMessage::Report(record, std::wstring(), 0, 0, true);
}

} // namespace

RequestReceiver::RequestReceiver(Parts parts)
    : m_parts(std::move(parts)),
      m_pipe_name(QLCOMMON::PipeName::WithServiceId(QLCOMMON::PipeName::kRequest, m_parts.serviceId))
{
}

RequestReceiver::~RequestReceiver()
{
    try {
        Stop();
    } catch (...) {
        // Only a join from the request thread itself fails, and no owner
        // destroys the server there.
        Logger::WriteRecord(QLCOMMON::LOG_WARNING, LogRecord("The request thread could not be joined.")
                                                       .AddFunction("QLAGENT::RequestReceiver::~RequestReceiver"));
    }
}

void RequestReceiver::Start()
{
    if (m_running.load()) {
        return;
    }
    std::mutex lock;
    std::condition_variable ready;
    bool started = false;
    m_stop.exchange(false);
    // The wake-up of an earlier Stop.
    m_wake.Take();
    m_thread = std::thread([this, &lock, &ready, &started] { ThreadMain(lock, ready, started); });
    std::unique_lock guard(lock);
    ready.wait(guard, [&started] { return started; });
    m_running.exchange(true);
}

void RequestReceiver::ThreadMain(std::mutex& lock, std::condition_variable& ready, bool& started)
{
    {
        std::lock_guard guard(lock);
        started = true;
        ready.notify_one();
    }
    Run();
}

void RequestReceiver::Stop()
{
    m_stop.exchange(true);
    m_wake.Wake();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        }
        m_thread.join();
        m_thread = std::thread();
    }
    for (Client& client : m_clients) {
        client.pipe->Close();
    }
    m_clients.clear();
    m_listen_pipe.reset();
    m_running.exchange(false);
}

void RequestReceiver::Run()
{
    while (!m_stop.load()) {
        WaitForWork();
        if (m_stop.load()) {
            break;
        }
        // A new listening end is made right after an accept, before any client
        // can go: the socket's name stays while the service runs.
        Accept();
        Listen();
        for (std::size_t i = 0; i < m_clients.size();) {
            bool keep = false;
            try {
                keep = Serve(m_clients[i]);
            } catch (const std::exception& e) {
                DropFailed(i, e.what());
                continue;
            } catch (...) {
                DropFailed(i, "unknown exception");
                continue;
            }
            if (keep) {
                ++i;
            } else {
                m_clients[i].pipe->Close();
                m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    m_listen_pipe.reset();
}

void RequestReceiver::WaitForWork()
{
    std::this_thread::sleep_for(kPass);
    if (!m_wake.IsValid()) {
        // Without its wake-up the loop passes every time, as it did when that was its way.
        return;
    }
    QLPLATFORM::PollSet waits;
    waits.AddReadable(m_wake.Descriptor());
    int limitMs = kStopLookMs;
    if (m_listen_pipe) {
        waits.AddReadable(m_listen_pipe->WaitHandle());
    } else {
        // The next try at a listening end is due then.
        const auto pause = std::chrono::ceil<std::chrono::milliseconds>(m_next_listen - Clock::now()).count();
        limitMs = static_cast<int>(std::clamp<int64_t>(pause, 0, kStopLookMs));
    }
    for (const Client& client : m_clients) {
        if (client.pipe->WaitHandle() >= 0) {
            waits.AddStream(client.pipe->WaitHandle(), client.pipe->IsWritePending());
        }
    }
    while (!m_stop.load() && waits.Wait(limitMs) == 0 && m_listen_pipe) {
    }
}

void RequestReceiver::Listen()
{
    if (m_listen_pipe || Clock::now() < m_next_listen) {
        return;
    }
    try {
        auto pipe = std::make_shared<NamedPipe>();
        // Create and Listen report their own failures. The next try comes after
        // a pause that grows with each failure in a row, so that a lasting
        // failure is neither given up on nor reported on every pass.
        if (pipe->Create(m_pipe_name) && pipe->Listen()) {
            m_listen_pipe = std::move(pipe);
            m_retry = kFirstRetry;
            return;
        }
    } catch (const std::bad_alloc& e) {
        Logger::WriteRecord(QLCOMMON::LOG_WARNING, LogRecord(e.what()).AddFunction("QLAGENT::RequestReceiver::Run"));
    }
    m_next_listen = Clock::now() + m_retry;
    m_retry = std::min(m_retry * 2, kLastRetry);
}

void RequestReceiver::Accept()
{
    // Accept starts the connection afresh: no write pending, both counters 0.
    if (m_listen_pipe && m_listen_pipe->Accept()) {
        m_clients.push_back(Client{std::move(m_listen_pipe), {}});
        m_listen_pipe.reset();
    }
}

bool RequestReceiver::Serve(Client& client)
{
    uint32_t available = 0;
    if (!client.pipe->Peek(&available)) {
        return false;
    }
    // Only the bytes that are there are taken, and none beyond the frame being
    // gathered: the next request waits in the pipe for the next pass.
    std::vector<uint8_t> bytes;
    while (available > 0 && client.frames.Current() == FrameCollector::State::Incomplete) {
        const uint32_t count = std::min(available, client.frames.Wanted());
        bytes.resize(count);
        uint32_t got = 0;
        if (!client.pipe->Read(bytes.data(), count, &got) || got == 0) {
            return false;
        }
        client.frames.Append(bytes.data(), got);
        available -= std::min(available, got);
    }
    switch (client.frames.Current()) {
    case FrameCollector::State::Incomplete:
        return true;
    case FrameCollector::State::BadSize:
        return false;
    case FrameCollector::State::Whole:
        break;
    }
    std::unique_ptr<MsgBase> message;
    const int32_t readResult = TakeMessage(client.frames.Take(), message);
    if (!message) {
        return false;
    }
    return Dispatch(client.pipe, *message, readResult, IsClientPermitted(*client.pipe));
}

bool RequestReceiver::Dispatch(const std::shared_ptr<NamedPipe>& pipe, MsgBase& message, int32_t readResult,
                               bool permitted)
{
    // What a request that needs permission gets from a client without it.
    const int32_t gated = permitted ? readResult : RESULT_NOT_PERMITTED;
    switch (message.type) {
    case MSG_QUERY_CONN_STATE:
        return SendConnectionState(pipe);
    case MSG_REQUEST_SETTINGS:
        return SendSettings(pipe, gated);
    case MSG_SETTING_MESSAGE: {
        ResponseChgSettings reply;
        reply.result = gated == 0 ? ChangeSettings(message) : gated;
        return Reply(reply, pipe);
    }
    case MSG_QUERY_PERMISSION: {
        ResponsePermission reply;
        reply.result = readResult;
        reply.flags = {permitted, permitted, permitted};
        return Reply(reply, pipe);
    }
    case MSG_REQUEST_AUTHEN: {
        ResponseAuthen reply;
        reply.result = gated;
        const bool written = Reply(reply, pipe);
        if (gated == 0) {
            Post(ILoginMessages::MSG_START_LOGIN_RETRY);
        }
        return written;
    }
    case MSG_REQUEST_RELOGIN:
        if (gated == 0) {
            Post(ILoginMessages::MSG_RELOGIN);
        }
        return true;
    case MSG_REQUEST_LOGOUT: {
        ResponseLogout reply;
        reply.result = gated;
        const bool written = Reply(reply, pipe);
        if (gated == 0) {
            Post(ILoginMessages::MSG_LOGOUT);
        }
        return written;
    }
    case MSG_REQUEST_CHECK_FOR_UPDATES:
        if (gated == 0) {
            StartCheckForUpdates();
        }
        return true;
    default: {
        LogRecord record;
        record.SetMessageId(QLCOMMON::RC_020_001).Add("request", message.type);
        Report(record);
        return false;
    }
    }
}

bool RequestReceiver::Reply(MsgBase& reply, const std::shared_ptr<NamedPipe>& pipe)
{
    return !pipe->IsWritePending() && WriteMessage(reply, pipe, true);
}

bool RequestReceiver::SendConnectionState(const std::shared_ptr<NamedPipe>& pipe)
{
    if (pipe->IsWritePending() || m_parts.broadcast == nullptr) {
        return false;
    }
    StatusSender& record = m_parts.broadcast->Record();
    try {
        record.Send(pipe);
        return true;
    } catch (const QLCOMMON::Exception& e) {
        LogRecord report;
        report.SetMessageId(e.GetCode());
        if (e.IsCode(QLCOMMON::RC_000_007)) {
            report.Add(L"source", L"StatusSender").Add(L"dest", m_pipe_name);
        } else if (e.IsCode(QLCOMMON::RC_010_001)) {
            std::lock_guard guard(record.m_lock);
            report.Add("connect status", record.m_status).Add("status message code", record.m_code);
        }
        Report(report);
        return false;
    }
}

bool RequestReceiver::SendSettings(const std::shared_ptr<NamedPipe>& pipe, int32_t result)
{
    if (pipe->IsWritePending()) {
        return false;
    }
    if (result == 0) {
        return m_settings_exchange.Send(m_parts.settings, pipe, false) == QLCOMMON::S_OK;
    }
    SettingMessage reply;
    reply.SetItems(result, nullptr);
    return Reply(reply, pipe);
}

int32_t RequestReceiver::ChangeSettings(const MsgBase& message)
{
    const auto* change = dynamic_cast<const SettingMessage*>(&message);
    if (change == nullptr || m_parts.settings == nullptr) {
        return QLCOMMON::E_FAIL;
    }
    SettingHandlerService* const handler = &m_settings_exchange;
    // What stands now, to put back when the file cannot take the change: the
    // service then goes on with what the file holds.
    handler->TakeSnapshot(*m_parts.settings);
    const bool applied = handler->Receive(change, m_parts.settings);
    RefreshUpdaterProxy();
    if (!applied) {
        return QLCOMMON::E_FAIL;
    }
    if (!m_parts.settings->Save()) {
        handler->RestoreSnapshot(*m_parts.settings);
        RefreshUpdaterProxy();
        return QLCOMMON::E_FAIL;
    }
    Post(ILoginMessages::MSG_CANCEL_ERROR_STATUS);
    return 0;
}

void RequestReceiver::RefreshUpdaterProxy()
{
    if (m_parts.updater == nullptr || m_parts.settings == nullptr) {
        return;
    }
    std::string uri;
    {
        std::lock_guard guard(m_parts.settings->m_lock);
        uri = m_parts.settings->m_auto_update_uri;
    }
    try {
        m_parts.updater->SetProxy(ProxySetting(m_parts.proxy).GetProxyInfo(uri));
    } catch (const QLCOMMON::Exception& e) {
        Logger::WriteRecord(QLCOMMON::LOG_WARNING,
                            LogRecord(e.what()).AddFunction("QLAGENT::RequestReceiver::RefreshUpdaterProxy"));
    }
}

void RequestReceiver::StartCheckForUpdates()
{
    // A check asked for while one runs starts nothing: this thread never waits
    // for a check or its download.
    if (m_parts.updater == nullptr || m_check_running.exchange(true)) {
        return;
    }
    try {
        if (m_parts.updater->StartCheckForUpdates(true,
                                                  [this](uint32_t result, const QLCOMMON::ClientUpdateInfoItem& item) {
                                                      return OnCheckForUpdates(result, item);
                                                  }) != 0) {
            m_check_running.store(false);
        }
    } catch (...) {
        m_check_running.store(false);
        throw;
    }
}

void RequestReceiver::Post(int32_t code)
{
    if (m_parts.login != nullptr) {
        m_parts.login->SendMsg(code);
    }
}

void RequestReceiver::DropFailed(std::size_t index, const char* reason)
{
    const std::shared_ptr<NamedPipe> pipe = m_clients[index].pipe;
    pipe->Close();
    m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
    LogRecord record("A request of a tray program failed; the client was dropped.");
    record.Add("reason", reason).Add(L"objectname", m_pipe_name).AddFunction("QLAGENT::RequestReceiver::Run");
    Log(QLCOMMON::LOG_ERROR, record.AddCaller(this));
}

bool RequestReceiver::IsClientPermitted(const NamedPipe& client) const
{
    if (m_parts.settings == nullptr || !client.Peer()) {
        return false;
    }
    std::string path;
    {
        std::lock_guard guard(m_parts.settings->m_lock);
        path =
            QLCOMMON::StringUtils::WstringToString(m_parts.settings->m_program_folder + m_parts.settings->m_file_name);
    }
    return QLPLATFORM::PeerFileAccess::MayOpenForWriting(path, *client.Peer());
}

uint32_t RequestReceiver::OnCheckForUpdates(uint32_t result, const QLCOMMON::ClientUpdateInfoItem& item)
{
    struct Done {
        std::atomic<bool>& running;
        ~Done() { running.store(false); }
    } done{m_check_running};
    {
        LogRecord record("Checked for updates");
        Log(QLCOMMON::LOG_INFO, record.AddCaller(this));
    }
    if (m_parts.settings != nullptr && m_parts.updater != nullptr) {
        const int64_t lastCheck = m_parts.updater->GetAutoUpdateLastCheck();
        {
            std::lock_guard guard(m_parts.settings->m_lock);
            m_parts.settings->m_auto_update_last_check = lastCheck;
        }
        m_parts.settings->Save();
    }
    {
        LogRecord record("Result checking for updates.");
        record.Add("err", LogRecord::ErrorNumber{result});
        Logger::WriteDebug(QLCOMMON::LOG_DEBUG, record.AddCaller(this));
    }
    const auto post = [this](uint32_t outcome, bool restart) {
        if (m_parts.broadcast != nullptr) {
            m_parts.broadcast->PostUpdateStatus(static_cast<int32_t>(outcome), restart);
        }
    };
    if (result != 0 || item.IsEmpty() || m_parts.updater == nullptr) {
        post(result, false);
        return result;
    }
    const uint32_t installed = m_parts.updater->UpdateClient(
        item,
        [this](int64_t current, int64_t length) { return m_parts.progress ? m_parts.progress(current, length) : 0; },
        [](uint32_t) -> uint32_t { return 0; });
    if (installed != 0) {
        LogRecord record("Update client error.");
        record.Add("err", LogRecord::ErrorNumber{installed});
        Log(QLCOMMON::LOG_ERROR, record.AddCaller(this));
        post(installed, false);
        return installed;
    }
    post(0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    if (m_parts.requestStop) {
        m_parts.requestStop();
    }
    return 0;
}

} // namespace QLAGENT
