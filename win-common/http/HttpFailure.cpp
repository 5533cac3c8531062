#include "win-common/http/HttpFailure.h"

#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/PreCheckFailure.h"
#include "win-common/messages/ProxyStatusText.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLCOMMON {

namespace {

// The user text of a built-in text id in the current language, filled in.
template <typename... Args>
std::wstring Filled(int id, const Args&... args)
{
    const wchar_t* text = GetMessageString(id);
    return WinFormat::Format(text != nullptr ? std::wstring_view(text) : std::wstring_view(), args...);
}

LogRecord Line(const char* message, const char* id)
{
    LogRecord record(message);
    record.SetMessageId(id);
    return record;
}

LogRecord& AddServer(LogRecord& record, const UrlInfo& server)
{
    return record.Add("serverUri", server.GetHost()).Add("serverPort", server.GetPort());
}

LogRecord& AddProxy(LogRecord& record, const ProxyInfo& proxy)
{
    return record.Add("proxyUri", proxy.GetHost()).Add("proxyPort", proxy.GetPort());
}

[[noreturn]] void ThrowServerUnreachable(const UrlInfo& server)
{
    throw QLException(
        TEXTID_SERVER_UNREACHABLE,
        Filled(TEXTID_SERVER_UNREACHABLE, StringUtils::StringToWstring(server.GetHost()), server.GetPort()));
}

[[noreturn]] void ThrowProxyUnreachable(const ProxyInfo& proxy)
{
    throw QLException(TEXTID_PROXY_UNREACHABLE,
                      Filled(TEXTID_PROXY_UNREACHABLE, StringUtils::StringToWstring(proxy.GetHost()), proxy.GetPort()));
}

[[noreturn]] void ThrowServerNotResolved(const UrlInfo& server)
{
    throw QLException(TEXTID_SERVER_UNRESOLVED,
                      Filled(TEXTID_SERVER_UNRESOLVED, StringUtils::StringToWstring(server.GetHost())));
}

[[noreturn]] void ThrowProxyNotResolved(const ProxyInfo& proxy)
{
    throw QLException(TEXTID_PROXY_UNRESOLVED,
                      Filled(TEXTID_PROXY_UNRESOLVED, StringUtils::StringToWstring(proxy.GetHost())));
}

[[noreturn]] void ThrowTimedOut()
{
    throw QLException(TEXTID_LOGIN_TIMED_OUT, Filled(TEXTID_LOGIN_TIMED_OUT));
}

[[noreturn]] void ThrowProxyLogin()
{
    throw Exception(RC_006_011_001, "", 407);
}

[[noreturn]] void TimedOut(const UrlInfo& server, const ProxyInfo& proxy)
{
    LogRecord line = Line("HTTP Timed out.", LOGID_901_004);
    AddProxy(AddServer(line, server), proxy);
    Log(LOG_ERROR, line);
    ThrowTimedOut();
}

[[noreturn]] void NameNotResolved(const UrlInfo& server, const ProxyInfo& proxy)
{
    if (proxy.CheckProxyConnect()) {
        LogRecord line = Line("Host Name Resolve Failed.", LOGID_901_002);
        Log(LOG_ERROR, AddServer(line, server));
        ThrowServerNotResolved(server);
    }
    LogRecord line = Line("Proxy Name Resolve Failed.", LOGID_901_003);
    Log(LOG_ERROR, AddProxy(line, proxy));
    ThrowProxyNotResolved(proxy);
}

// api: the request target, named only by the send mapping.
[[noreturn]] void CannotConnect(const UrlInfo& server, const ProxyInfo& proxy, const std::wstring* api)
{
    LogRecord line = Line("HTTP cannot connect.", LOGID_901_006);
    AddProxy(AddServer(line, server), proxy);
    if (api != nullptr) {
        line.Add(L"api", *api);
    }
    Log(LOG_ERROR, line.Add("thread", LogRecord::ThreadId::Current()));
    ThrowServerUnreachable(server);
}

void LogDisconnected(const UrlInfo& server, const ProxyInfo& proxy)
{
    LogRecord line = Line("HTTP Disconnected.", LOGID_902_002);
    Log(LOG_ERROR, AddProxy(AddServer(line, server), proxy));
}

[[noreturn]] void ProxyUnreachable(const UrlInfo& server, const ProxyInfo& proxy)
{
    LogRecord line = Line("Failed to connect to the proxy server.", LOGID_901_005);
    AddProxy(AddServer(line, server), proxy);
    Log(LOG_ERROR, line.Add("thread", LogRecord::ThreadId::Current()));
    ThrowProxyUnreachable(proxy);
}

[[noreturn]] void ProxyStatus(const ProxyInfo& proxy, int64_t status)
{
    LogRecord line = Line("HTTP Response Error.", LOGID_901_001);
    Log(LOG_ERROR, line.Add("serverErrorCode", static_cast<int32_t>(status)));
    throw ProxyStatusText::Failure(proxy, static_cast<int32_t>(status));
}

} // namespace

void HttpFailure::Throw(Mapping mapping, uint32_t error, int64_t status, const UrlInfo& server, const ProxyInfo& proxy,
                        const std::wstring& path)
{
    const std::wstring* api = mapping == Mapping::Send ? &path : nullptr;
    switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
        TimedOut(server, proxy);
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        NameNotResolved(server, proxy);
    case ERROR_WINHTTP_LOGIN_FAILURE:
        ThrowProxyLogin();
    case ERROR_WINHTTP_CANNOT_CONNECT:
        CannotConnect(server, proxy, api);
    case ERROR_WINHTTP_CONNECTION_ERROR:
        if (mapping == Mapping::Receive) {
            throw Exception(RC_019_016_003, "", 0);
        }
        LogDisconnected(server, proxy);
        if (mapping == Mapping::Send) {
            throw Exception(RC_019_016_003, "", 0);
        }
        throw QLException(TEXTID_HTTP_DISCONNECTED, Filled(TEXTID_HTTP_DISCONNECTED));
    default:
        break;
    }
    const bool reachable = proxy.CheckProxyConnect();
    if (mapping == Mapping::Send) {
        if (reachable) {
            CannotConnect(server, proxy, api);
        }
        ProxyUnreachable(server, proxy);
    }
    if (reachable) {
        throw Exception(RC_019_016_004, "", 0);
    }
    if (ProxyStatusText::IsShown(status)) {
        ProxyStatus(proxy, status);
    }
    throw Exception(RC_019_016_004, "", 1);
}

void HttpFailure::ThrowPreCheck(int32_t result, const std::wstring& message, const UrlInfo& server,
                                const ProxyInfo& proxy, const std::string& url, const void* self)
{
    const PreCheckFailure failure = PreCheckFailure::Of(result, message);
    switch (failure.kind) {
    case PreCheckFailure::Kind::ServerUnreachable: {
        LogRecord line = Line("Failed to connect to the Quillora server.", LOGID_901_006);
        AddProxy(AddServer(line, server), proxy).Add("uri", url);
        Log(LOG_ERROR, line.AddCaller(self));
        ThrowServerUnreachable(server);
    }
    case PreCheckFailure::Kind::ProxyStatus: {
        LogRecord line = Line("HTTP Response Error.", LOGID_901_001);
        line.Add("serverErrorCode", failure.proxyStatus);
        Log(LOG_ERROR, line.AddCaller(self));
        throw ProxyStatusText::Failure(proxy, failure.proxyStatus);
    }
    case PreCheckFailure::Kind::ProxyUnreachable: {
        LogRecord line = Line("Failed to connect to the proxy server.", LOGID_901_005);
        AddProxy(AddServer(line, server), proxy).Add("uri", url);
        Log(LOG_ERROR, line.AddCaller(self));
        ThrowProxyUnreachable(proxy);
    }
    case PreCheckFailure::Kind::ServerUnresolved: {
        LogRecord line = Line("Host Name Resolve Failed.", LOGID_901_002);
        Log(LOG_ERROR, AddServer(line, server).AddCaller(self));
        ThrowServerNotResolved(server);
    }
    case PreCheckFailure::Kind::ProxyUnresolved: {
        LogRecord line = Line("Proxy Name Resolve Failed.", LOGID_901_003);
        Log(LOG_ERROR, AddProxy(line, proxy).AddCaller(self));
        ThrowProxyNotResolved(proxy);
    }
    case PreCheckFailure::Kind::TimedOut: {
        LogRecord line = Line("HTTP Timed out.", LOGID_901_004);
        Log(LOG_ERROR, AddProxy(AddServer(line, server), proxy).AddCaller(self));
        ThrowTimedOut();
    }
    case PreCheckFailure::Kind::ProxyLogin:
        ThrowProxyLogin();
    default:
        throw Exception(RC_000_002, StringUtils::WstringToString(message), result);
    }
}

} // namespace QLCOMMON
