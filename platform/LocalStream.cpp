#include "platform/LocalStream.h"

#include <sys/socket.h>

#include <cerrno>
#include <optional>

#include "platform/LocalAddress.h"

namespace QLPLATFORM {

bool LocalStream::Fits(const std::string& path)
{
    return LocalAddress::Of(path).has_value();
}

int LocalStream::Open()
{
    UniqueFd created(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!created.IsValid()) {
        return errno;
    }
    Hold(std::move(created));
    return 0;
}

int LocalStream::Connect(const std::string& path) const
{
    const std::optional<sockaddr_un> address = LocalAddress::Of(path);
    if (!address) {
        return ENAMETOOLONG;
    }
    return ::connect(Handle(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0 ? 0 : errno;
}

} // namespace QLPLATFORM
