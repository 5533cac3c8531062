#include "win-common/net/TCPSocket.h"

#include <string>

#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/net/WinSock.h"

namespace QLCOMMON {

namespace {

const char kLocalHost[] = "127.0.0.1";

// Handles and addresses are logged as unsigned numbers of the pointer width.
uint64_t AsUnsigned(int socket)
{
    return static_cast<uint64_t>(static_cast<int64_t>(socket));
}

uint64_t AsUnsigned(const void* address)
{
    return reinterpret_cast<uintptr_t>(address);
}

} // namespace

TCPSocket::~TCPSocket()
{
    Close();
}

bool TCPSocket::IsValid()
{
    return m_stream.IsValid();
}

bool TCPSocket::Send(const char* data, int size)
{
    if (data == nullptr || size <= 0 || !m_stream.IsValid()) {
        Logger::WriteRecord(LOG_WARNING, LogRecord("send failed,because param or socket invalid")
                                             .Add("socket", AsUnsigned(m_stream.Handle()))
                                             .Add("data", AsUnsigned(data))
                                             .Add("size", size));
        return false;
    }
    const QLPLATFORM::StreamSocket::Transfer sent = m_stream.Send(data, static_cast<size_t>(size));
    if (sent.count == size) {
        return true;
    }
    if (sent.count < 0) {
        WinSock::RecordErrno(sent.error);
    }
    const int32_t error = WinSock::GetLastError();
    StoreError(error);
    Logger::WriteRecord(
        LOG_WARNING,
        LogRecord("send failed").Add("error", error).Add("size", size).Add("size send", static_cast<int>(sent.count)));
    return false;
}

bool TCPSocket::IsReadable()
{
    // A deadline already passed: a look without waiting.
    const QLPLATFORM::StreamSocket::Readiness ready =
        m_stream.Wait(QLPLATFORM::StreamSocket::kReadable, QLPLATFORM::StreamSocket::Clock::time_point());
    if (ready.error != 0) {
        WinSock::RecordErrno(ready.error);
    }
    return ready.events != 0;
}

int TCPSocket::Recv(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0 || !m_stream.IsValid()) {
        Logger::WriteRecord(LOG_WARNING, LogRecord("receive failed,because param or socket invalid")
                                             .Add("socket", AsUnsigned(m_stream.Handle()))
                                             .Add("data", AsUnsigned(buffer))
                                             .Add("size", size));
        return -1;
    }
    const QLPLATFORM::StreamSocket::Transfer received = m_stream.Receive(buffer, static_cast<size_t>(size));
    if (received.count > 0) {
        return static_cast<int>(received.count);
    }
    if (received.count < 0) {
        WinSock::RecordErrno(received.error);
    }
    const int32_t error = WinSock::GetLastError();
    StoreError(error);
    Logger::WriteRecord(LOG_WARNING, LogRecord(L"recv() failure. result = " + std::to_wstring(received.count) +
                                               L" WSAGetLastError() = " + std::to_wstring(error)));
    return static_cast<int>(received.count);
}

int TCPSocket::GetLastError()
{
    const int32_t stored = m_lastError.load();
    if (stored != 0) {
        return stored;
    }
    const int32_t current = WinSock::GetLastError();
    StoreError(current);
    return current;
}

void TCPSocket::Shutdown()
{
    if (m_stream.IsValid()) {
        m_stream.Shutdown();
    }
}

void TCPSocket::Close()
{
    m_stream.Close();
}

bool TCPSocket::Open()
{
    Close();
    if (const int error = m_stream.OpenIPv4NoDelay(); error != 0) {
        StoreError(WinSock::RecordErrno(error));
        return false;
    }
    return true;
}

bool TCPSocket::Connect(int port)
{
    if (!m_stream.IsValid()) {
        Logger::WriteRecord(LOG_WARNING, LogRecord("connect to server failed,because socket invalid"));
        return false;
    }
    const QLPLATFORM::NetAddress address = QLPLATFORM::NetAddress::LoopbackIPv4(static_cast<uint16_t>(port));
    if (const int error = m_stream.Connect(address); error != 0) {
        // Kept at once, before the log write below.
        StoreError(WinSock::RecordErrno(error));
        Logger::WriteRecord(LOG_WARNING, LogRecord("connect to server failed")
                                             .Add("socket", AsUnsigned(m_stream.Handle()))
                                             .Add("ip", std::string(kLocalHost))
                                             .Add("port", port));
        return false;
    }
    Logger::WriteRecord(LOG_ANNOYING,
                        LogRecord("Connect to server").Add("address", UrlInfo(kLocalHost, port).GetUrl(true, "")));
    return true;
}

void TCPSocket::StoreError(int32_t error)
{
    // Only ever replaced, never cleared: a later success keeps the earlier failure.
    if (error != 0) {
        m_lastError.store(error);
    }
}

} // namespace QLCOMMON
