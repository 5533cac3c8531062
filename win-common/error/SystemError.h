#pragma once
// The Windows numbers of the system's failures, in one place: one table from
// errno values to each family of Windows numbers that callers compare with,
// show or log, and the WinSock numbers of a name that did not resolve.

#include <cstdint>

#include "platform/AddressResolver.h"

namespace QLCOMMON {

class SystemError {
public:
    // A socket's WinSock number (WSAGetLastError's): 0 for 0, WSAEINVAL for a
    // value without a WinSock counterpart.
    static int32_t WinSockFromErrno(int errnum);
    // The WinSock number of a failed resolution (errnum: the errno value of a
    // system failure); 0 for none.
    static int32_t WinSockFromResolve(QLPLATFORM::AddressResolver::Failure failure, int errnum);
    // A pipe's Win32 error: ERROR_GEN_FAILURE for a value without a counterpart.
    static uint32_t PipeFromErrno(int errnum);
    // The registry store's Win32 error: ERROR_SUCCESS for 0,
    // ERROR_REGISTRY_IO_FAILED for a value without a counterpart.
    static uint32_t RegistryFromErrno(int errnum);
};

} // namespace QLCOMMON
