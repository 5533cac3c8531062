#include "win-common/relay/DataPipeLineCommon.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/StrRes.h"
#include "win-common/util/AgentRoleSwitches.h"

namespace QLCOMMON {

namespace {

// The largest read from the local server while the relay is paced: the size
// of a chunk on the wire by default.
constexpr uint32_t kPacedRead = 32768;

// A failure that is logged but leaves the result as it is.
constexpr int32_t kNoResult = -1;

// The supervisor of the pipeline that runs on this thread, if any.
thread_local const DataPipeLineCommon* t_supervising = nullptr;

// A size setting as a buffer capacity: nothing for 0 or less.
uint32_t Capacity(int32_t size)
{
    return static_cast<uint32_t>(std::max(size, 0));
}

int AsCount(uint32_t size)
{
    return static_cast<int>(std::min<uint32_t>(size, std::numeric_limits<int>::max()));
}

} // namespace

// A relay thread: its name, and what it records when an exception ends it.
struct DataPipeLineCommon::RelayFault {
    int32_t code;
    const char* thread;
    const char* message;
    const char* referenceId;
    const char* textKey;
    const char* valueKey;
};

struct DataPipeLineCommon::Handshake {
    std::mutex mutex;
    std::condition_variable condition;
    bool ready = false;
};

DataPipeLineCommon::DataPipeLineCommon(SettingsReader settings) : m_settings(std::move(settings))
{
}

DataPipeLineCommon::~DataPipeLineCommon()
{
    Stop();
    m_grpc_request.reset();
}

void DataPipeLineCommon::Start(std::shared_ptr<IGRPCRequestRemoteConnection> request, ITCPConnection* connection,
                               QosMgr* qos, ResultHandler onResult)
{
    Log(LOG_DEBUG, LogRecord("DataPipeLineCommon started.").AddCaller(this));
    const std::optional<Settings> settings = m_settings ? m_settings() : std::nullopt;
    if (!request || connection == nullptr || qos == nullptr || !onResult || !settings ||
        m_supervisor_thread.joinable()) {
        Log(LOG_ERROR, LogRecord("Data pipeline init failed, because param or setting invalid").AddCaller(this));
        throw std::invalid_argument("Data pipeline init failed.");
    }
    m_grpc_request = std::move(request);
    m_tcp_connection = connection;
    m_qos_mgr = qos;
    m_received_bytes = 0;
    m_qos_mgr->Reset();

    const struct {
        Buffer& buffer;
        uint32_t size;
        const char* referenceId;
        const char* name;
    } buffers[] = {
        {m_gateway_buffer, Capacity(settings->gatewayBufferSize), LOGID_900_001, "m_gateway_buffer"},
        {m_tcp_buffer, Capacity(settings->tcpBufferSize), LOGID_900_002, "m_tcp_buffer"},
    };
    for (const auto& entry : buffers) {
        if (!entry.buffer.Init(entry.size)) {
            const wchar_t* text = GetMessageString(TEXTID_NO_MEMORY);
            const std::wstring message = text != nullptr ? text : L"";
            LogRecord record(message);
            record.SetMessageId(entry.referenceId);
            record.Add("name", entry.name).AddCaller(this);
            Log(LOG_ERROR, record);
            throw QLException(TEXTID_NO_MEMORY, message);
        }
    }

    m_stop_requested = false;
    m_result = 0;
    m_chunk = static_cast<uint32_t>(std::max(settings->dividingSize, 1));
    Handshake handshake;
    m_supervisor_thread = std::thread(&DataPipeLineCommon::Run, this, std::move(onResult), &handshake);
    {
        std::unique_lock lock(handshake.mutex);
        handshake.condition.wait(lock, [&] { return handshake.ready; });
    }
    Log(LOG_DEBUG, LogRecord("Created pipeline threads.").AddCaller(this));
}

void DataPipeLineCommon::Run(const ResultHandler& onResult, Handshake* handshake)
{
    t_supervising = this;
    {
        // Signalled under the lock: the starter's handshake is gone once it is released.
        std::lock_guard guard(handshake->mutex);
        handshake->ready = true;
        handshake->condition.notify_all();
    }
    m_qos_mgr->StartOutputLog();
    const struct {
        std::thread& thread;
        void (DataPipeLineCommon::*loop)();
    } relays[] = {
        {m_recv_from_local_thread, &DataPipeLineCommon::RecvFromLocalServerThread},
        {m_send_to_local_thread, &DataPipeLineCommon::SendToLocalServerThread},
        {m_recv_from_gateway_thread, &DataPipeLineCommon::RecvFromGatewayThread},
        {m_send_to_gateway_thread, &DataPipeLineCommon::SendToGatewayThread},
    };
    static constexpr RelayFault kRelayFaults[] = {
        {6, "RecvFromLocalServerThread", "Unknown error.", LOGID_900_006, "msg", "sub_code"},
        {8, "SendToLocalServerThread", "Unknown error.", LOGID_900_008, "msg", "sub_code"},
        {11, "RecvFromGatewayThread", "gRPC recv from ql-gateway error.", LOGID_900_011, "grpc_msg", "grpc_code"},
        {112, "SendToGatewayThread", "gRPC send to ql-gateway error.", LOGID_900_012, "grpc_msg", "grpc_code"},
    };
    for (std::size_t i = 0; i < std::size(relays); ++i) {
        const RelayFault& fault = kRelayFaults[i];
        try {
            relays[i].thread = std::thread(&DataPipeLineCommon::RunRelay, this, relays[i].loop, &fault);
        } catch (const std::system_error& e) {
            Fail(fault.code, fault.message, fault.referenceId, LogRecord().Add(fault.textKey, e.what()));
            SetStopRequested(true);
            break;
        }
    }

    {
        std::unique_lock lock(m_stop_mutex);
        m_stop_condition.wait(lock, [&] { return m_stop_requested.load(); });
    }
    // Releases the relay threads' blocking calls: the gateway read and write
    // fail as cancelled, the local receive and send return.
    m_grpc_request->Stop();
    m_tcp_connection->Shutdown();
    JoinRelays();
    if (m_grpc_request) {
        Log(LOG_DEBUG, LogRecord("stop datapipeline -> delete grpc request begin.").AddCaller(this));
        m_grpc_request.reset();
        Log(LOG_DEBUG, LogRecord("stop datapipeline -> delete grpc request end.").AddCaller(this));
    }
    try {
        onResult(Result{m_result.load()});
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::DataPipeLineCommon::Run"));
    }
}

void DataPipeLineCommon::RunRelay(void (DataPipeLineCommon::*loop)(), const RelayFault* fault)
{
    Log(LOG_DEBUG, LogRecord(fault->thread).AddCaller(this));
    try {
        (this->*loop)();
    } catch (const Exception& e) {
        if (m_stop_requested) {
            return;
        }
        // A cancelled write is the stop's doing, not a failure of its own.
        const bool cancelled = fault->code == 112 && e.GetValue() == GRPCError::kCancelled;
        Fail(cancelled ? kNoResult : fault->code, fault->message, fault->referenceId,
             LogRecord().Add(fault->textKey, e.GetMessage()).Add(fault->valueKey, e.GetValue()));
    } catch (const std::exception& e) {
        if (!m_stop_requested) {
            Fail(fault->code, fault->message, fault->referenceId, LogRecord().Add(fault->textKey, e.what()));
        }
    } catch (...) {
        if (!m_stop_requested) {
            Fail(fault->code, fault->message, fault->referenceId, LogRecord());
        }
    }
    SetStopRequested(true);
}

void DataPipeLineCommon::JoinRelays()
{
    for (std::thread* thread :
         {&m_send_to_gateway_thread, &m_recv_from_local_thread, &m_send_to_local_thread, &m_recv_from_gateway_thread}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

void DataPipeLineCommon::Fail(int32_t code, const char* message, const char* referenceId, LogRecord record)
{
    record.SetMessage(message);
    record.SetMessageId(referenceId);
    record.AddCaller(this);
    Log(LOG_ERROR, record);
    if (code != kNoResult) {
        m_result.exchange(code);
    }
}

void DataPipeLineCommon::PacingSleep(double microseconds)
{
    const double bounded = std::min(microseconds, static_cast<double>(std::numeric_limits<int32_t>::max()));
    const auto delay = std::chrono::microseconds(static_cast<int32_t>(std::max(bounded, 0.0)));
    if (delay.count() <= 0) {
        return;
    }
    std::unique_lock lock(m_stop_mutex);
    m_stop_condition.wait_for(lock, delay, [&] { return m_stop_requested.load(); });
}

void DataPipeLineCommon::RecvFromLocalServerThread()
{
    const uint32_t capacity = m_tcp_buffer.Capacity();
    const auto work = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    while (!m_stop_requested) {
        // A paced read is small: the delay then follows the rate in small
        // steps, not in steps of a whole buffer that a sender who is held back
        // has let pile up.
        const bool paced = AgentRoleSwitches::s_relayPacing != 0 && QosMgr::s_currentMaxBitrate.load() != 0;
        const uint32_t wanted = paced ? std::min(capacity, kPacedRead) : capacity;
        const int n = m_tcp_connection->Recv(reinterpret_cast<char*>(work.get()), AsCount(wanted));
        if (m_stop_requested) {
            break;
        }
        if (n == 0) {
            Fail(2, "Socket closed.", LOGID_900_003,
                 LogRecord().Add("size", 0).Add("err", m_tcp_connection->GetLastError()));
            break;
        }
        if (n < 0) {
            const int error = m_tcp_connection->GetLastError();
            Fail(error == static_cast<int>(WSAECONNRESET) ? 4 : 3, "Receive from local server error.", LOGID_900_004,
                 LogRecord().Add("size", n).Add("err", error));
            break;
        }
        const auto size = static_cast<uint32_t>(n);
        m_qos_mgr->AddAverageSize(size);
        if (paced) {
            PacingSleep(m_qos_mgr->AddPacketAndCalcDelay(size));
        }
        const Buffer::AppendResult added = m_tcp_buffer.Append(work.get(), size, m_stop_requested);
        if (added == Buffer::kStopped) {
            break;
        }
        if (added == Buffer::kDoesNotFit) {
            Fail(5, "Add data error.", LOGID_900_005,
                 LogRecord().Add("size", n).Add("add_result", static_cast<int>(added)));
            break;
        }
    }
}

void DataPipeLineCommon::SendToLocalServerThread()
{
    Buffer::Block work = m_gateway_buffer.NewBlock();
    while (!m_stop_requested) {
        const uint32_t size = m_gateway_buffer.Drain(work, m_stop_requested);
        if (size == 0) {
            continue;
        }
        if (!m_tcp_connection->Send(reinterpret_cast<const char*>(work.get()), AsCount(size))) {
            if (m_stop_requested) {
                break;
            }
            Fail(7, "Send error.", LOGID_900_007,
                 LogRecord().Add("size", size).Add("err", m_tcp_connection->GetLastError()));
            break;
        }
    }
}

void DataPipeLineCommon::RecvFromGatewayThread()
{
    while (!m_stop_requested) {
        const std::size_t size = m_grpc_request->Read();
        if (size == 0) {
            continue;
        }
        const uint32_t count = static_cast<uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
        // The chunk's bytes go from the read message straight into the buffer.
        const Buffer::AppendResult added =
            size > UINT32_MAX
                ? Buffer::kDoesNotFit
                : m_gateway_buffer.AppendFilled(
                      count, [&](uint8_t* destination) { return m_grpc_request->GetData(destination, size); },
                      m_stop_requested);
        if (added == Buffer::kStopped) {
            break;
        }
        if (added == Buffer::kNotFilled) {
            Fail(9, "Receive from ql-gateway error.", LOGID_900_009, LogRecord().Add("size", count));
            break;
        }
        if (added == Buffer::kDoesNotFit) {
            Fail(10, "Add data error.", LOGID_900_010,
                 LogRecord().Add("size", count).Add("add_result", static_cast<int>(added)));
            break;
        }
        if (m_received_bytes.fetch_add(size) == 0) {
            // The gateway has answered: wake the owner's wait for it.
            {
                std::lock_guard guard(m_stop_mutex);
            }
            m_stop_condition.notify_all();
        }
    }
}

void DataPipeLineCommon::SendToGatewayThread()
{
    Buffer::Block work = m_tcp_buffer.NewBlock();
    while (!m_stop_requested) {
        const uint32_t size = m_tcp_buffer.Drain(work, m_stop_requested);
        for (uint32_t offset = 0; offset < size;) {
            const uint32_t piece = std::min(m_chunk, size - offset);
            m_grpc_request->Write(work.get() + offset, piece);
            m_sent_bytes += piece;
            offset += piece;
        }
    }
}

void DataPipeLineCommon::SetStopRequested(bool value)
{
    m_stop_requested = value;
    if (!value) {
        return;
    }
    Log(LOG_DEBUG, LogRecord("Stop requested.").AddCaller(this));
    {
        std::lock_guard guard(m_stop_mutex);
    }
    m_stop_condition.notify_all();
    m_gateway_buffer.Wake();
    m_tcp_buffer.Wake();
}

void DataPipeLineCommon::Stop()
{
    Log(LOG_DEBUG, LogRecord("Stopping data pipelines.").AddCaller(this));
    SetStopRequested(true);
    JoinSupervisor();
    Log(LOG_DEBUG, LogRecord("Stopped data pipelines.").AddCaller(this));
}

void DataPipeLineCommon::JoinSupervisor()
{
    if (t_supervising == this) {
        return;
    }
    try {
        std::lock_guard guard(m_join_mutex);
        if (m_supervisor_thread.joinable()) {
            m_supervisor_thread.join();
        }
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::DataPipeLineCommon::Stop"));
    }
}

bool DataPipeLineCommon::WaitGatewayConnect(const std::function<bool()>& cancel)
{
    const std::optional<Settings> settings = m_settings ? m_settings() : std::nullopt;
    const int32_t seconds = std::max(settings ? settings->grpcTimeoutSeconds : 1, 1);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    {
        std::unique_lock lock(m_stop_mutex);
        while (!m_stop_requested && m_received_bytes == 0) {
            if (cancel) {
                lock.unlock();
                const bool cancelled = cancel();
                lock.lock();
                if (cancelled) {
                    return true;
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                break;
            }
            // A cancel function can only be asked: then every 10 ms.
            m_stop_condition.wait_until(lock,
                                        cancel ? std::min(deadline, now + std::chrono::milliseconds(10)) : deadline);
        }
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const bool answered = m_received_bytes != 0;
    Logger::Write(LOG_ANNOYING, std::wstring(answered ? L"check timeout connect to ql-gateway successfully,time = "
                                                      : L"check timeout connect to ql-gateway error,time = ") +
                                    std::to_wstring(elapsed) + L" ms");
    return answered;
}

} // namespace QLCOMMON
