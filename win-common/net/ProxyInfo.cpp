#include "win-common/net/ProxyInfo.h"

#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/net/WinSock.h"

namespace QLCOMMON {

namespace {

void LogCheck(const char* message)
{
    Log(LOG_DEBUG, LogRecord(message).Add("thread", LogRecord::ThreadId::Current()));
}

bool IsResolverError(int32_t error)
{
    return error == WSAHOST_NOT_FOUND || error == WSATRY_AGAIN || error == WSANO_RECOVERY || error == WSANO_DATA;
}

} // namespace

bool ProxyInfo::CheckProxyConnect() const
{
    if (GetHost().empty()) {
        LogCheck("Proxy Connect check: Proxy Unused.");
        return true;
    }
    // The reachability probe bounds each address, where a blocking connect
    // could hold a failing login or download for minutes.
    WinSock::SetLastError(0);
    const bool connected = CheckConnect();
    if (!connected && IsResolverError(WinSock::GetLastError())) {
        LogCheck("Proxy Connect check: Get Host Failed.");
        return false;
    }
    Log(LOG_DEBUG, LogRecord("Proxy Connect check: Try TCP Connect.")
                       .Add("result", connected ? "Succeed" : "Failed")
                       .Add("thread", LogRecord::ThreadId::Current()));
    return connected;
}

} // namespace QLCOMMON
