#include "win-common/net/AccessInfo.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "win-common/log/Log.h"

namespace QLCOMMON {

namespace {

constexpr int kWindowsAfInet6 = 23;

} // namespace

void AccessInfo::Log(const addrinfo& entry, const std::string& portText)
{
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = nullptr;
    int family = 0;
    if (entry.ai_family == AF_INET) {
        address = &reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr;
        family = AF_INET;
    } else {
        address = &reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr;
        family = kWindowsAfInet6;
    }
    if (inet_ntop(entry.ai_family, address, text, sizeof(text)) == nullptr) {
        return;
    }
    QLCOMMON::Log(LOG_DEBUG, LogRecord("Access Info:")
                                 .Add("family", family)
                                 .Add("ip", std::string(text))
                                 .Add("port", portText)
                                 .Add("thread", LogRecord::ThreadId::Current()));
}

} // namespace QLCOMMON
