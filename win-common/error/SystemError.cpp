#include "win-common/error/SystemError.h"

#include <cerrno>
#include <optional>

#include "win-common/error/WinErrors.h"

namespace QLCOMMON {

namespace {

// One row per errno value that a family names; an empty cell takes the
// family's default.
struct Row {
    int errnum;
    std::optional<uint32_t> winsock;
    std::optional<uint32_t> pipe;
    std::optional<uint32_t> registry;
};

constexpr Row kTable[] = {
    // errno            WinSock              pipe                        registry
    {0, 0, {}, ERROR_SUCCESS},
    {ENOENT, {}, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {EINTR, WSAEINTR, {}, {}},
    {EBADF, WSAEBADF, {}, {}},
    {EACCES, WSAEACCES, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EPERM, WSAEACCES, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EROFS, {}, {}, ERROR_ACCESS_DENIED},
    {EFAULT, WSAEFAULT, {}, {}},
    {EINVAL, WSAEINVAL, {}, ERROR_INVALID_PARAMETER},
    {EMFILE, WSAEMFILE, ERROR_TOO_MANY_OPEN_FILES, {}},
    {ENFILE, WSAEMFILE, ERROR_TOO_MANY_OPEN_FILES, {}},
    {EAGAIN, WSAEWOULDBLOCK, ERROR_PIPE_BUSY, {}},
    {EINPROGRESS, WSAEWOULDBLOCK, {}, {}}, // a non-blocking connect under way
    {EALREADY, WSAEALREADY, {}, {}},
    {ENOTSOCK, WSAENOTSOCK, {}, {}},
    {EMSGSIZE, WSAEMSGSIZE, {}, {}},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT, {}, {}},
    {EOPNOTSUPP, WSAEOPNOTSUPP, {}, {}},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT, {}, {}},
    {EADDRINUSE, WSAEADDRINUSE, {}, {}},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL, {}, {}},
    {ENETDOWN, WSAENETDOWN, {}, {}},
    {ENETUNREACH, WSAENETUNREACH, {}, {}},
    {ENETRESET, WSAENETRESET, {}, {}},
    {ECONNABORTED, WSAECONNABORTED, {}, {}},
    {ECONNRESET, WSAECONNRESET, ERROR_BROKEN_PIPE, {}},
    {EPIPE, WSAECONNRESET, ERROR_NO_DATA, {}}, // sending on a connection the peer has closed
    {ENOBUFS, WSAENOBUFS, {}, {}},
    {ENOMEM, WSAENOBUFS, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    {EISCONN, WSAEISCONN, {}, {}},
    {ENOTCONN, WSAENOTCONN, {}, {}},
    {ESHUTDOWN, WSAESHUTDOWN, {}, {}},
    {ETIMEDOUT, WSAETIMEDOUT, {}, {}},
    {ECONNREFUSED, WSAECONNREFUSED, ERROR_FILE_NOT_FOUND, {}}, // a pipe nobody serves
    {EHOSTDOWN, WSAEHOSTDOWN, {}, {}},
    {EHOSTUNREACH, WSAEHOSTUNREACH, {}, {}},
    {EBADMSG, {}, {}, ERROR_REGISTRY_CORRUPT},
};

uint32_t Lookup(int errnum, std::optional<uint32_t> Row::*family, uint32_t fallback)
{
    for (const Row& row : kTable) {
        if (row.errnum == errnum) {
            return (row.*family).value_or(fallback);
        }
    }
    return fallback;
}

} // namespace

int32_t SystemError::WinSockFromErrno(int errnum)
{
    return static_cast<int32_t>(Lookup(errnum, &Row::winsock, WSAEINVAL));
}

int32_t SystemError::WinSockFromResolve(QLPLATFORM::AddressResolver::Failure failure, int errnum)
{
    using Failure = QLPLATFORM::AddressResolver::Failure;
    switch (failure) {
    case Failure::None:
        return 0;
    case Failure::NoName:
    case Failure::NoData:
    case Failure::AddressFamily:
        return WSAHOST_NOT_FOUND;
    case Failure::TryAgain:
        return WSATRY_AGAIN;
    case Failure::Fail:
        return WSANO_RECOVERY;
    case Failure::Memory:
        return WSAENOBUFS;
    case Failure::Family:
        return WSAEAFNOSUPPORT;
    case Failure::System:
        return WinSockFromErrno(errnum);
    case Failure::Other:
        break;
    }
    return WSAEINVAL;
}

uint32_t SystemError::PipeFromErrno(int errnum)
{
    return Lookup(errnum, &Row::pipe, ERROR_GEN_FAILURE);
}

uint32_t SystemError::RegistryFromErrno(int errnum)
{
    return Lookup(errnum, &Row::registry, ERROR_REGISTRY_IO_FAILED);
}

} // namespace QLCOMMON
