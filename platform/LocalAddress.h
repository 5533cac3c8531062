#pragma once
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <optional>
#include <string>

namespace QLPLATFORM {

// The address of a socket in the file system; none when the path does not fit.
class LocalAddress {
public:
    static std::optional<sockaddr_un> Of(const std::string& path)
    {
        sockaddr_un address{};
        if (path.empty() || path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        return address;
    }
};

} // namespace QLPLATFORM
