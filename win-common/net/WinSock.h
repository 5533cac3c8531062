#pragma once
// The WinSock view of socket failures. Callers compare socket errors with the
// WinSock numbers (10054 for a reset connection and so on), so every failing
// socket call is recorded here, translated from errno, as the thread's error.

#include <cstdint>

namespace QLCOMMON {

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

class WinSock {
public:
    // The WinSock number for an errno value; 0 for 0, WSAEINVAL for a value
    // without a WinSock counterpart.
    static int32_t FromErrno(int errnum);
    // The WinSock number for a getaddrinfo result (EAI_*); 0 for 0.
    static int32_t FromAddrInfoError(int result, int errnum);

    // The calling thread's last socket error, as WSAGetLastError gives it.
    static int32_t GetLastError();
    static void SetLastError(int32_t error);
    // Records errno (read at the call) as the thread's error and returns it.
    static int32_t RecordErrno();
};

} // namespace QLCOMMON
