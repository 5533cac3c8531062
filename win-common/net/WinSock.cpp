#include "win-common/net/WinSock.h"

#include "win-common/error/SystemError.h"

namespace QLCOMMON {

namespace {

thread_local int32_t t_lastError = 0;

} // namespace

int32_t WinSock::GetLastError()
{
    return t_lastError;
}

void WinSock::SetLastError(int32_t error)
{
    t_lastError = error;
}

int32_t WinSock::RecordErrno(int errnum)
{
    const int32_t error = SystemError::WinSockFromErrno(errnum);
    t_lastError = error;
    return error;
}

} // namespace QLCOMMON
