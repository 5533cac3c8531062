#include "win-common/net/WinSock.h"

#include <cerrno>
#include <netdb.h>

#include "win-common/error/WinErrors.h"

namespace QLCOMMON {

namespace {

struct ErrnoPair {
    int errnum;
    uint32_t winsock;
};

constexpr ErrnoPair kErrnoTable[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK}, // a non-blocking connect under way
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET}, // sending on a connection the peer has reset
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

thread_local int32_t t_lastError = 0;

} // namespace

int32_t WinSock::FromErrno(int errnum)
{
    if (errnum == 0) {
        return 0;
    }
    for (const ErrnoPair& pair : kErrnoTable) {
        if (pair.errnum == errnum) {
            return static_cast<int32_t>(pair.winsock);
        }
    }
    return WSAEINVAL;
}

int32_t WinSock::FromAddrInfoError(int result, int errnum)
{
    switch (result) {
    case 0:
        return 0;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_SYSTEM:
        return FromErrno(errnum);
    default:
        return WSAEINVAL;
    }
}

int32_t WinSock::GetLastError()
{
    return t_lastError;
}

void WinSock::SetLastError(int32_t error)
{
    t_lastError = error;
}

int32_t WinSock::RecordErrno()
{
    const int32_t error = FromErrno(errno);
    t_lastError = error;
    return error;
}

} // namespace QLCOMMON
