#include "win-common/net/TCPSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

namespace {

const char kLocalHost[] = "127.0.0.1";

// Handles and addresses are logged as unsigned numbers of the pointer width.
uint64_t AsUnsigned(SOCKET socket)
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
    return m_socket != INVALID_SOCKET;
}

bool TCPSocket::Send(const char* data, int size)
{
    if (data == nullptr || size <= 0 || m_socket == INVALID_SOCKET) {
        Logger::WriteRecord(LOG_WARNING, LogRecord("send failed,because param or socket invalid")
                                             .Add("socket", AsUnsigned(m_socket))
                                             .Add("data", AsUnsigned(data))
                                             .Add("size", size));
        return false;
    }
    const ssize_t sent = send(m_socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (sent == size) {
        return true;
    }
    if (sent < 0) {
        WinSock::RecordErrno();
    }
    const int32_t error = WinSock::GetLastError();
    StoreError(error);
    Logger::WriteRecord(
        LOG_WARNING,
        LogRecord("send failed").Add("error", error).Add("size", size).Add("size send", static_cast<int>(sent)));
    return false;
}

bool TCPSocket::IsReadable()
{
    pollfd entry{m_socket, POLLIN, 0};
    const int ready = poll(&entry, 1, 0);
    if (ready < 0) {
        WinSock::RecordErrno();
    }
    return ready > 0;
}

int TCPSocket::Recv(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0 || m_socket == INVALID_SOCKET) {
        Logger::WriteRecord(LOG_WARNING, LogRecord("receive failed,because param or socket invalid")
                                             .Add("socket", AsUnsigned(m_socket))
                                             .Add("data", AsUnsigned(buffer))
                                             .Add("size", size));
        return -1;
    }
    const ssize_t received = recv(m_socket, buffer, static_cast<size_t>(size), 0);
    if (received > 0) {
        return static_cast<int>(received);
    }
    if (received < 0) {
        WinSock::RecordErrno();
    }
    const int32_t error = WinSock::GetLastError();
    StoreError(error);
    Logger::WriteRecord(LOG_WARNING, LogRecord(L"recv() failure. result = " + std::to_wstring(received) +
                                               L" WSAGetLastError() = " + std::to_wstring(error)));
    return static_cast<int>(received);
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
    if (m_socket != INVALID_SOCKET) {
        shutdown(m_socket, SHUT_RDWR);
    }
}

void TCPSocket::Close()
{
    if (m_socket != INVALID_SOCKET) {
        close(m_socket);
        m_socket = INVALID_SOCKET;
    }
}

bool TCPSocket::Open()
{
    Close();
    const SOCKET created = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (created == INVALID_SOCKET) {
        StoreError(WinSock::RecordErrno());
        return false;
    }
    const int on = 1;
    if (setsockopt(created, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0) {
        StoreError(WinSock::RecordErrno());
        close(created);
        return false;
    }
    m_socket = created;
    return true;
}

bool TCPSocket::Connect(int port)
{
    if (m_socket == INVALID_SOCKET) {
        Logger::WriteRecord(LOG_WARNING, LogRecord("connect to server failed,because socket invalid"));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = inet_addr(kLocalHost);
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Kept at once: the log write below may change errno before the caller asks.
        StoreError(WinSock::RecordErrno());
        Logger::WriteRecord(LOG_WARNING, LogRecord("connect to server failed")
                                             .Add("socket", AsUnsigned(m_socket))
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
