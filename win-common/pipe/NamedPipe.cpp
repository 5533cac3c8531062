#include "win-common/pipe/NamedPipe.h"

#include <algorithm>
#include <cstring>

#include "platform/LocalListener.h"
#include "platform/RuntimeFolder.h"
#include "platform/WriteAccess.h"
#include "win-common/error/SystemError.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/pipe/PipeName.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

namespace {

using Socket = QLPLATFORM::StreamSocket;

void Scramble(uint8_t* bytes, std::size_t count, uint32_t position)
{
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] ^= NamedPipe::kScrambleTable[(position + i) % NamedPipe::kScrambleTable.size()];
    }
}

} // namespace

NamedPipe::NamedPipe(std::chrono::milliseconds wait) : m_wait(wait)
{
}

NamedPipe::~NamedPipe()
{
    Close();
}

std::optional<std::string> NamedPipe::SocketNameForNewEnd(const char* code, const std::wstring& name)
{
    if (m_listener || m_stream.IsValid()) {
        Fail(code, name);
        return std::nullopt;
    }
    std::optional<std::string> socketName = PipeName::SocketName(name);
    if (!socketName) {
        m_lastError = ERROR_INVALID_NAME;
        Fail(code, name);
    }
    return socketName;
}

bool NamedPipe::Create(const std::wstring& name)
{
    const std::optional<std::string> socketName = SocketNameForNewEnd(RC_029_001, name);
    if (!socketName) {
        return false;
    }
    const std::optional<std::string> folder = QLPLATFORM::RuntimeFolder::ForServer();
    std::shared_ptr<QLPLATFORM::LocalListener> listener =
        folder ? QLPLATFORM::LocalListener::Acquire(*folder, *socketName, {kMaxClients, kMaxClientsPerUser}) : nullptr;
    if (!listener) {
        m_lastError = ERROR_ACCESS_DENIED;
        return Fail(RC_029_001, name);
    }
    m_listener = std::move(listener);
    m_name = name;
    return true;
}

bool NamedPipe::Listen()
{
    if (!m_listener) {
        return Fail(RC_029_002, m_name);
    }
    m_listening = true;
    return true;
}

bool NamedPipe::Accept()
{
    if (!m_listening || !m_listener || m_stream.IsValid()) {
        return false;
    }
    QLPLATFORM::LocalListener::Arrival arrival = m_listener->Accept();
    using Kind = QLPLATFORM::LocalListener::Arrival::Kind;
    switch (arrival.kind) {
    case Kind::Client:
        StartConnection(QLPLATFORM::LocalStream(std::move(arrival.stream)), std::move(*arrival.peer));
        m_place = std::move(arrival.place);
        return true;
    case Kind::Refused:
        TurnedAway(*arrival.peer);
        return false;
    case Kind::Failed:
        AcceptFailed(arrival.error);
        return false;
    case Kind::None:
        break;
    }
    return false;
}

void NamedPipe::AcceptFailed(int error)
{
    m_lastError = SystemError::PipeFromErrno(error);
    // The failure lasts (the queued client makes every later try fail the same
    // way), so it is reported once, not on every pass of the server's loop.
    if (m_acceptFailureReported) {
        return;
    }
    m_acceptFailureReported = true;
    ErrorMessage::Report(LogRecord()
                             .SetMessageId(RC_029_002)
                             .Add(L"objectname", m_name)
                             .Add(L"error", StringUtils::StringToWstring(std::strerror(error))),
                         std::wstring(), 0, 0, true);
}

void NamedPipe::TurnedAway(const QLPLATFORM::PeerCredentials& peer)
{
    // A user who keeps connecting is told of once per listening end, so the log
    // does not grow with his connections.
    if (m_turnAwayLogged) {
        return;
    }
    m_turnAwayLogged = true;
    Log(LOG_WARNING, LogRecord("A client of the pipe was turned away: no place left for its user or the pipe.")
                         .Add(L"objectname", m_name)
                         .Add("uid", static_cast<unsigned int>(peer.Uid()))
                         .Add("clients", static_cast<unsigned long>(m_listener->ClientCount())));
}

bool NamedPipe::Open(const std::wstring& name)
{
    const std::optional<std::string> socketName = SocketNameForNewEnd(RC_029_003, name);
    if (!socketName) {
        return false;
    }
    m_lastError = ERROR_FILE_NOT_FOUND;
    for (const std::string& folder : QLPLATFORM::RuntimeFolder::ForClient()) {
        const std::string path = folder + "/" + *socketName;
        QLPLATFORM::LocalStream stream;
        if (!QLPLATFORM::LocalStream::Fits(path) || stream.Open() != 0) {
            continue;
        }
        if (const int error = stream.Connect(path); error != 0) {
            m_lastError = SystemError::PipeFromErrno(error);
            continue;
        }
        // Only a server of root or of our own user may hear what we send and tell
        // us what to show.
        std::optional<QLPLATFORM::PeerCredentials> server = QLPLATFORM::PeerCredentials::OfSocket(stream.Handle());
        if (!server || !server->IsRootOrOwnUser()) {
            m_lastError = ERROR_ACCESS_DENIED;
            break;
        }
        StartConnection(std::move(stream), std::move(*server));
        m_name = name;
        return true;
    }
    return Fail(RC_029_003, name);
}

void NamedPipe::StartConnection(QLPLATFORM::LocalStream stream, QLPLATFORM::PeerCredentials peer)
{
    m_stream = std::move(stream);
    m_peer = std::move(peer);
    m_writeCounter = 0;
    m_readCounter = 0;
    m_writePending = false;
    m_writeSent = 0;
    m_lastError = 0;
}

bool NamedPipe::ClientMayWrite(const std::wstring& path) const
{
    return m_listener && m_peer &&
           QLPLATFORM::WriteAccess::MayOpenForWriting(StringUtils::WstringToString(path), *m_peer);
}

bool NamedPipe::Read(uint8_t* buffer, uint32_t size, uint32_t* bytesRead)
{
    if (!m_stream.IsValid()) {
        m_lastError = ERROR_INVALID_HANDLE;
        return Fail(RC_029_004, m_name);
    }
    const Clock::time_point deadline = Clock::now() + m_wait;
    std::array<uint8_t, 4096> discard; // only written into
    uint32_t got = 0;
    bool timedOut = false;
    while (got < size) {
        uint8_t* target = buffer != nullptr ? buffer + got : discard.data();
        const std::size_t want = buffer != nullptr ? size - got : std::min<std::size_t>(size - got, discard.size());
        const Socket::Transfer n = m_stream.Receive(target, want);
        if (n.count > 0) {
            if (buffer != nullptr) {
                Scramble(target, static_cast<std::size_t>(n.count), m_readCounter + got);
            }
            got += static_cast<uint32_t>(n.count);
        } else if (n.count == 0) {
            break; // the other end has closed: what came is all there is
        } else if (n.WouldBlock()) {
            if (!WaitFor(Socket::kReadable, deadline)) {
                timedOut = true;
                break;
            }
        } else if (!n.Interrupted()) {
            m_lastError = SystemError::PipeFromErrno(n.error);
            break;
        }
    }
    // The counter follows every byte taken off the connection, so that the table
    // position stays in step with the writer's.
    m_readCounter += got;
    if (timedOut) {
        m_lastError = WAIT_TIMEOUT;
        return Fail(RC_029_004, m_name);
    }
    if (bytesRead != nullptr) {
        *bytesRead = got;
    }
    return true;
}

bool NamedPipe::WriteAsync(const uint8_t* data, uint32_t size, uint32_t* bytesWritten)
{
    if (!m_stream.IsValid() || (data == nullptr && size != 0)) {
        m_lastError = ERROR_INVALID_HANDLE;
        return Fail(RC_029_005, m_name);
    }
    if (m_writePending && !WaitWrite()) {
        return Fail(RC_029_005, m_name);
    }
    try {
        m_writeBuffer.assign(data, data + size);
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::NamedPipe::WriteAsync"));
        m_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return Fail(RC_029_005, m_name);
    }
    Scramble(m_writeBuffer.data(), size, m_writeCounter);
    m_writeSent = 0;
    m_writePending = true;
    if (!PumpWrite()) {
        return Fail(RC_029_005, m_name);
    }
    m_writeCounter += size;
    if (bytesWritten != nullptr) {
        *bytesWritten = static_cast<uint32_t>(m_writeSent);
    }
    return true;
}

bool NamedPipe::WaitWrite()
{
    const Clock::time_point deadline = Clock::now() + m_wait;
    for (;;) {
        if (!PumpWrite()) {
            return false;
        }
        if (!m_writePending) {
            return true;
        }
        if (!WaitFor(Socket::kWritable, deadline)) {
            m_lastError = WAIT_TIMEOUT;
            return false;
        }
    }
}

bool NamedPipe::PumpWrite()
{
    while (m_writePending && m_writeSent < m_writeBuffer.size()) {
        const Socket::Transfer n =
            m_stream.Send(m_writeBuffer.data() + m_writeSent, m_writeBuffer.size() - m_writeSent);
        if (n.count > 0) {
            m_writeSent += static_cast<std::size_t>(n.count);
        } else if (n.WouldBlock()) {
            return true;
        } else if (!n.Interrupted()) {
            m_lastError = SystemError::PipeFromErrno(n.error);
            return false;
        }
    }
    m_writePending = false;
    return true;
}

bool NamedPipe::WaitFor(unsigned events, Clock::time_point deadline)
{
    for (;;) {
        const bool sending = m_writePending && m_writeSent < m_writeBuffer.size();
        const Socket::Readiness ready = m_stream.Wait(events | (sending ? Socket::kWritable : 0u), deadline);
        if (ready.events == 0) {
            return false;
        }
        // Hang-up and errors count as ready: the caller's next step on the connection
        // tells which. So does a failed write, which makes the connection of no use.
        if ((ready.events & Socket::kWritable) != 0 && sending && (events & Socket::kWritable) == 0 && !PumpWrite()) {
            return true;
        }
        if ((ready.events & (events | Socket::kHangUp | Socket::kError)) != 0) {
            return true;
        }
    }
}

int NamedPipe::WaitHandle() const
{
    if (m_stream.IsValid()) {
        return m_stream.Handle();
    }
    return m_listening && m_listener ? m_listener->Handle() : -1;
}

bool NamedPipe::Peek(uint32_t* available)
{
    if (available == nullptr) {
        return false;
    }
    *available = 0;
    if (!m_stream.IsValid() && !m_listener) {
        return false;
    }
    if (!m_stream.IsValid()) {
        m_lastError = ERROR_PIPE_LISTENING;
        return PeekFailed();
    }
    if (!PumpWrite()) {
        return PeekFailed();
    }
    // Poll before counting: data that arrives in between is then counted, and a
    // readable connection with nothing to read has been closed.
    const Socket::Readiness ready =
        m_stream.Wait(Socket::kReadable | Socket::kPeerClosed, Clock::time_point()); // a look without waiting
    int waiting = 0;
    if (ready.error != 0 || m_stream.BytesWaiting(waiting) != 0) {
        return PeekFailed();
    }
    if (waiting > 0) {
        *available = static_cast<uint32_t>(waiting);
        return true;
    }
    if ((ready.events & (Socket::kReadable | Socket::kPeerClosed | Socket::kHangUp | Socket::kError)) != 0) {
        m_lastError = ERROR_BROKEN_PIPE;
        return PeekFailed();
    }
    return true;
}

bool NamedPipe::Fail(const char* code, const std::wstring& name)
{
    ErrorMessage::Report(LogRecord().SetMessageId(code).Add(L"objectname", name), std::wstring(), 0, 0, true);
    return false;
}

bool NamedPipe::PeekFailed()
{
    Log(LOG_DEBUG, LogRecord("Cannot PeekNamedPipe.").Add(L"objectname", m_name));
    return false;
}

void NamedPipe::Close()
{
    m_stream.Close();
    m_place.Release();
    m_listener.reset();
    m_peer.reset();
    m_listening = false;
    m_writePending = false;
    m_name.clear();
}

} // namespace QLCOMMON
