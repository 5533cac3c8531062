#pragma once
// The WinSock view of socket failures. Callers compare socket errors with the
// WinSock numbers (10054 for a reset connection and so on), so every failing
// socket call is recorded here, translated from errno, as the thread's error.

#include <cstdint>

namespace QLCOMMON {

class WinSock {
public:
    // The calling thread's last socket error, as WSAGetLastError gives it.
    static int32_t GetLastError();
    static void SetLastError(int32_t error);
    // Records the WinSock number of an errno value as the thread's error and returns it.
    static int32_t RecordErrno(int errnum);
};

} // namespace QLCOMMON
