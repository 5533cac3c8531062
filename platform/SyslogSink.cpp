#include "platform/SyslogSink.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace QLPLATFORM {

namespace {

constexpr int kFacilityDaemon = 3;

std::string Tag(const std::string& identifier)
{
    std::string tag = identifier;
    for (char& c : tag) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '[' || c == ']' || c == ':') {
            c = '_';
        }
    }
    return tag;
}

// "Mmm dd hh:mm:ss" in local time, with English month names whatever the locale.
std::string Timestamp()
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s %2d %02d:%02d:%02d", months[local.tm_mon], local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return buffer;
}

} // namespace

SyslogSink::SyslogSink(std::string socketPath, const std::string& identifier)
    : m_socketPath(std::move(socketPath)), m_tag(Tag(identifier)),
      m_fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
{
}

void SyslogSink::Send(Severity severity, std::string_view text) const
{
    sockaddr_un address{};
    if (!m_fd.IsValid() || m_socketPath.size() >= sizeof address.sun_path) {
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);

    std::string datagram = "<" + std::to_string(kFacilityDaemon * 8 + static_cast<int>(severity)) + ">";
    datagram.append(Timestamp()).append(" ").append(m_tag);
    datagram.append("[").append(std::to_string(getpid())).append("]: ").append(text);
    // Unconnected: a restarted syslog daemon is reached again without a reconnect.
    sendto(m_fd.Get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

} // namespace QLPLATFORM
