#include "win-common/net/AccessInfo.h"

#include <optional>

#include "win-common/log/Log.h"

namespace QLCOMMON {

namespace {

constexpr int kWindowsAfInet = 2;
constexpr int kWindowsAfInet6 = 23;

} // namespace

void AccessInfo::Log(const QLPLATFORM::NetAddress& address, const std::string& portText)
{
    const std::optional<std::string> text = address.Text();
    if (!text) {
        return;
    }
    const int family = address.GetFamily() == QLPLATFORM::NetAddress::Family::IPv4 ? kWindowsAfInet : kWindowsAfInet6;
    QLCOMMON::Log(LOG_DEBUG, LogRecord("Access Info:")
                                 .Add("family", family)
                                 .Add("ip", *text)
                                 .Add("port", portText)
                                 .Add("thread", LogRecord::ThreadId::Current()));
}

} // namespace QLCOMMON
