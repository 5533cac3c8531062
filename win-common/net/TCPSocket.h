#pragma once
// The relay's plain TCP connection to the PC's own Remote Desktop server on
// 127.0.0.1. Blocking sends and receives, one system call each; readiness is
// polled without waiting.

#include <atomic>
#include <cstdint>

#include "platform/TcpStream.h"
#include "win-common/net/ITCPConnection.h"
#include "win-common/net/WinSock.h"

namespace QLCOMMON {

class TCPSocket : public ITCPConnection {
public:
    TCPSocket() = default;
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;
    ~TCPSocket() override;

    bool IsValid() override;
    bool Send(const char* data, int size) override;
    bool IsReadable() override;
    int Recv(char* buffer, int size) override;
    int GetLastError() override;
    void Shutdown() override;
    void Close() override;

    // Closes any socket held, then holds a new IPv4 stream socket: close-on-exec,
    // and without send coalescing, since Remote Desktop traffic is latency bound.
    // On failure no socket is held and the error is kept for GetLastError.
    bool Open();
    // Connects the held socket to 127.0.0.1 on the port.
    bool Connect(int port);

private:
    void StoreError(int32_t error);

    QLPLATFORM::TcpStream m_stream;
    std::atomic<int32_t> m_lastError{0};
};

} // namespace QLCOMMON
