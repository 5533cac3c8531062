#include "win-common/login/AuthenticationCommon.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cwctype>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/log/EventLog.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/log/Logger.h"
#include "win-common/login/AnswerExcerpt.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/PreCheckFailure.h"
#include "win-common/messages/ProxyStatusText.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/net/LoopbackHost.h"
#include "win-common/system/CreateGuidString.h"
#include "win-common/system/SystemFacts.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLCOMMON {
namespace {

constexpr wchar_t kHeaders[] =
    L"Content-Type: Application/Json\r\nUser-Agent: Mozilla / 5.0[en](X11; I; FreeBSD 2.2.7 - RELEASE i386)";

uint64_t NowMs()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// The integer at the start of a text as a standard string-to-int conversion
// reads it: blanks, an optional sign, decimal digits. None when no digit comes
// or the value leaves the int32 range.
template <typename Char>
std::optional<int32_t> LeadingInt(std::basic_string_view<Char> text)
{
    size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) {
        ++at;
    }
    const bool negative = at < text.size() && text[at] == Char('-');
    if (at < text.size() && (text[at] == Char('-') || text[at] == Char('+'))) {
        ++at;
    }
    const size_t firstDigit = at;
    int64_t value = 0;
    for (; at < text.size() && text[at] >= Char('0') && text[at] <= Char('9'); ++at) {
        value = value * 10 + (text[at] - Char('0'));
        if (value > int64_t{INT32_MAX} + 1) {
            return std::nullopt;
        }
    }
    if (at == firstDigit) {
        return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::wstring Text(int id)
{
    const wchar_t* text = GetMessageString(id);
    return text != nullptr ? text : L"";
}

std::wstring Wide(const std::string& text)
{
    return StringUtils::StringToWstring(text);
}

// The error line of a failure that the user sees as a message-table text.
void LogLoginError(const char* message, const char* logId, const UrlInfo* server, const ProxyInfo* proxy)
{
    LogRecord record(message);
    record.SetMessageId(logId);
    if (server != nullptr) {
        record.Add("serverUri", server->GetHost()).Add("serverPort", server->GetPort());
    }
    if (proxy != nullptr) {
        record.Add("proxyUri", proxy->GetHost()).Add("proxyPort", proxy->GetPort());
    }
    Log(LOG_ERROR, record);
}

// The proxy answered the tunnel or the request with an HTTP error status.
QLException ProxyStatusError(const ProxyInfo& proxy, int32_t status)
{
    Log(LOG_ERROR, LogRecord("HTTP Response Error.").SetMessageId(LOGID_901_001).Add("serverErrorCode", status));
    return ProxyStatusText::Failure(proxy, status);
}

// Printable ASCII only: the token travels as gRPC call metadata, which takes
// nothing else.
bool IsPrintableAscii(const std::string& text)
{
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

// A password-age number of the answer: absent is fine, anything but a number
// within the range it is kept in is a malformed answer.
bool IsNumberWithin(const Json& answer, const wchar_t* name, double low, double high)
{
    std::unordered_map<std::wstring, JsonValue> members;
    answer.GetKeys(&members);
    const auto member = members.find(name);
    if (member == members.end()) {
        return true;
    }
    const double* number = member->second.AsNumber();
    return number != nullptr && std::isfinite(*number) && *number > low - 1 && *number < high + 1;
}

// The text of an answer for the log: the value of its "token" never gets there.
// An answer that is not JSON is shown only in part, its secrets masked.
std::string LoggedAnswer(const std::string& answer)
{
    Json copy;
    if (answer.size() > INT_MAX || !copy.Parse(answer.data(), static_cast<int>(answer.size()))) {
        return AnswerExcerpt(answer);
    }
    std::unordered_map<std::wstring, JsonValue> members;
    copy.GetKeys(&members);
    if (members.count(L"token") == 0) {
        return answer;
    }
    copy.SetNamedValue(L"token", Json::EmptyString{});
    return copy.Serialize();
}

// The request body for the log: the account's secrets blanked in a copy, the
// text that is sent stays as it is.
std::string LoggedBody(const std::string& sent)
{
    Json copy;
    Json authData;
    if (!copy.Parse(sent.c_str()) || !copy.GetNamedValue(L"authData", &authData)) {
        return sent;
    }
    for (const wchar_t* secret : {L"userPassword", L"usbPassword", L"ta", L"sign"}) {
        std::string value;
        if (authData.GetNamedValue(secret, &value)) {
            authData.SetNamedValue(secret, Json::EmptyString{});
        }
    }
    return copy.Serialize();
}

} // namespace

std::mutex AuthenticationCommon::s_instanceLock;
AuthenticationCommon* AuthenticationCommon::s_instance = nullptr;

AuthenticationCommon::AuthenticationCommon(std::shared_ptr<ILoginHttp> http, std::shared_ptr<ILoginSettings> settings)
    : m_http(std::move(http)), m_settings(std::move(settings))
{
    std::lock_guard guard(s_instanceLock);
    s_instance = this;
}

AuthenticationCommon::~AuthenticationCommon()
{
    std::lock_guard guard(s_instanceLock);
    // A newer login object keeps its registration.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

std::string AuthenticationCommon::GetInstanceGatewayUri()
{
    std::lock_guard guard(s_instanceLock);
    return s_instance != nullptr ? s_instance->GetGatewayUri() : std::string();
}

std::string AuthenticationCommon::GetGatewayUri()
{
    std::lock_guard guard(m_lock);
    return m_gateway_uri;
}

std::string AuthenticationCommon::GetBaseConnectionId()
{
    std::lock_guard guard(m_lock);
    return m_base_connection_id;
}

void AuthenticationCommon::SetGatewayUri(const std::string& uri)
{
    std::lock_guard guard(m_lock);
    m_gateway_uri = uri;
}

int32_t AuthenticationCommon::ServerCodeValue(const std::string& code)
{
    return LeadingInt(std::string_view(code)).value_or(0);
}

std::string AuthenticationCommon::CoreApiUri()
{
    return m_settings ? m_settings->CoreApiUri() : std::string();
}

bool AuthenticationCommon::OnSslCertError(int32_t, const std::wstring&)
{
    return true;
}

void AuthenticationCommon::SetAuthData(Json& authData)
{
    const std::string name = m_settings ? m_settings->Name() : std::string();
    if (name.empty()) {
        throw Exception(RC_000_009, "Name", 0);
    }
    const std::string pass = m_settings->Password();
    if (pass.empty()) {
        throw Exception(RC_000_009, "Pass", 0);
    }
    authData.SetNamedValue(L"userName", name);
    authData.SetNamedValue(L"userPassword", pass);
}

void AuthenticationCommon::SetRequestBody(Json& body)
{
    const ILoginSettings::Application application =
        m_settings ? m_settings->ReadApplication() : ILoginSettings::Application();
    const std::string& edition = application.edition;
    const std::string& version = application.version;
    const std::string& type = application.type;
    const std::pair<const std::string*, const char*> required[] = {
        {&edition, "AppEdition"}, {&version, "AppVersion"}, {&type, "AppType"}};
    for (const auto& [value, name] : required) {
        if (value->empty()) {
            throw Exception(RC_000_009, name, 0);
        }
    }

    std::string osType;
    std::string osVersion;
    if (!GetOSInfo(osType, osVersion)) {
        Log(LOG_ERROR, LogRecord("Failed to get OSInfo.")
                           .SetMessageId(LOGID_AGENT_011_003)
                           .Add("os_type", osType)
                           .Add("os_version", osVersion));
    }
    std::vector<std::wstring> macAddresses;
    if (!GetMacAddressList(macAddresses)) {
        Log(LOG_ERROR, LogRecord("Failed to get MacAddressList.").SetMessageId(LOGID_AGENT_011_003));
    }
    int32_t health = 1;
    if (!GetAntivirusState(0, health)) {
        Log(LOG_ERROR,
            LogRecord("Failed to get AntivirusState.").SetMessageId(LOGID_AGENT_011_003).Add("health", health));
    }

    const std::string id = CreateGuidString();
    {
        std::lock_guard guard(m_lock);
        m_base_connection_id = id;
    }

    Json authData;
    SetAuthData(authData);
    body.SetNamedValue(L"baseConnectionId", id)
        .SetNamedValue(L"appVersion", version)
        .SetNamedValue(L"appEdition", edition)
        .SetNamedValue(L"appType", type)
        .SetNamedValue(L"osType", osType)
        .SetNamedValue(L"osVersion", osVersion)
        .SetNamedValue(L"macAddresses", macAddresses)
        .SetNamedValue(L"secure", health == 0)
        .SetNamedValue(L"deviceName", GetHostName())
        .SetNamedValue(L"authData", authData);
}

void AuthenticationCommon::DoLogin(const ProxyInfo& proxy, const std::wstring& path)
{
    Log(LOG_DEBUG, LogRecord("AuthenticationCommon::DoLogin").Add(L"api", path));
    std::string serverCode;
    std::string serverMessage;
    try {
        if (!m_settings || !m_settings->Exists()) {
            throw Exception(RC_000_009, "setting", 0);
        }
        const std::wstring language = m_settings->LanguageCode();
        const UrlInfo server = LoginServer();
        if (server.IsHttps()) {
            PreCheck(proxy, server);
        }
        Json body;
        SetRequestBody(body);

        const uint64_t started = NowMs();
        uint32_t status = 0;
        const std::string answer = Post(proxy, server, path + L"/?language=" + language, body, status);
        if (status == 200 || status == 400 || status == 401) {
            Json parsed;
            if (answer.size() > INT_MAX || !parsed.Parse(answer.data(), static_cast<int>(answer.size()))) {
                Log(LOG_DEBUG, LogRecord("authen failed,because pase response error: (" + AnswerExcerpt(answer) + ")")
                                   .Add("length", static_cast<unsigned long long>(answer.size())));
                throw Exception(RC_006_011_002, "", 0);
            }
            if (status == 200) {
                Accept(parsed, started);
                return;
            }
            // Either may be missing or of another type: it then stays empty.
            parsed.GetNamedValue(L"code", &serverCode);
            parsed.GetNamedValue(L"message", &serverMessage);
        }
        if (!serverCode.empty() || proxy.GetHost().empty() || status == 401 || status == 407) {
            throw Exception(RC_006_011_001, "", static_cast<int32_t>(status));
        }
        throw ProxyStatusError(proxy, static_cast<int32_t>(status));
    } catch (const Exception& e) {
        OnLoginFailed(e, serverCode, serverMessage, proxy, path);
    } catch (const QLException& e) {
        OnLoginFailed(e);
    } catch (const std::exception& e) {
        ReportUnexpected(e, proxy, path);
    }
}

void AuthenticationCommon::ReportUnexpected(const std::exception& e, const ProxyInfo& proxy,
                                            const std::wstring& apiPath)
{
    Log(LOG_WARNING, LogRecord("Login attempt failed unexpectedly.").Add("what", e.what()));
    const bool noMemory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
    OnLoginFailed(Exception(noMemory ? RC_000_001 : RC_019_016_001, "", 0), {}, {}, proxy, apiPath);
}

UrlInfo AuthenticationCommon::LoginServer()
{
    if (!m_http) {
        throw Exception(RC_019_016_001, "", 0);
    }
    UrlInfo server(CoreApiUri(), -1);
    if (server.GetHost().empty() || server.GetPort() > 65535) {
        throw Exception(RC_000_009, "QLCoreApiUri", 0);
    }
    // The password would travel in clear to anything but this machine.
    if (!server.IsHttps() && !IsLoopbackHost(server.GetHost())) {
        Log(LOG_ERROR, LogRecord("Login server address is plain http to a host that is not loopback.")
                           .Add("serverUri", server.GetHost())
                           .Add("serverPort", server.GetPort()));
        throw Exception(RC_000_009, "QLCoreApiUri", 0);
    }
    return server;
}

void AuthenticationCommon::PreCheck(const ProxyInfo& proxy, const UrlInfo& server)
{
    std::wstring message;
    const int32_t result = m_http->CheckSslCert(proxy, server, &message);
    const PreCheckFailure failure = PreCheckFailure::Of(result, message);
    switch (failure.kind) {
    case PreCheckFailure::Kind::None:
        return;
    case PreCheckFailure::Kind::ServerUnreachable:
        LogLoginError("Failed to connect to the Quillora server.", LOGID_901_006, &server, &proxy);
        throw QLException(TEXTID_SERVER_UNREACHABLE,
                          WinFormat::Format(Text(TEXTID_SERVER_UNREACHABLE), Wide(server.GetHost()), server.GetPort()));
    case PreCheckFailure::Kind::ProxyStatus:
        throw ProxyStatusError(proxy, failure.proxyStatus);
    case PreCheckFailure::Kind::ProxyUnreachable:
        LogLoginError("Failed to connect to the proxy server.", LOGID_901_005, &server, &proxy);
        throw QLException(TEXTID_PROXY_UNREACHABLE,
                          WinFormat::Format(Text(TEXTID_PROXY_UNREACHABLE), Wide(proxy.GetHost()), proxy.GetPort()));
    case PreCheckFailure::Kind::ServerUnresolved:
        LogLoginError("Host Name Resolve Failed.", LOGID_901_002, &server, nullptr);
        throw QLException(TEXTID_SERVER_UNRESOLVED,
                          WinFormat::Format(Text(TEXTID_SERVER_UNRESOLVED), Wide(server.GetHost())));
    case PreCheckFailure::Kind::ProxyUnresolved:
        LogLoginError("Proxy Name Resolve Failed.", LOGID_901_003, nullptr, &proxy);
        throw QLException(TEXTID_PROXY_UNRESOLVED,
                          WinFormat::Format(Text(TEXTID_PROXY_UNRESOLVED), Wide(proxy.GetHost())));
    case PreCheckFailure::Kind::TimedOut:
        LogLoginError("Login Timed out.", LOGID_901_004, &server, &proxy);
        throw QLException(TEXTID_LOGIN_TIMED_OUT, Text(TEXTID_LOGIN_TIMED_OUT));
    case PreCheckFailure::Kind::ProxyLogin:
        throw Exception(RC_006_011_001, "", 407);
    case PreCheckFailure::Kind::Certificate:
        break;
    }
    if (!m_settings->EnableSslErrCancel()) {
        throw Exception(RC_000_002, StringUtils::WstringToString(message), result);
    }
    if (!OnSslCertError(result, message)) {
        throw Exception(nullptr, "", 0);
    }
}

std::string AuthenticationCommon::Post(const ProxyInfo& proxy, const UrlInfo& server, const std::wstring& requestPath,
                                       const Json& body, uint32_t& status)
{
    const std::string sent = body.Serialize();
    Log(LOG_DEBUG, LogRecord("Login request.")
                       .Add("header", StringUtils::WstringToString(kHeaders))
                       .Add("body", LoggedBody(sent)));
    std::string answer;
    if (!m_http->SendHttpRequest(L"POST", server, proxy, requestPath, sent, kHeaders, &answer, &status)) {
        throw Exception(RC_019_016_001, "", 0);
    }
    Log(LOG_DEBUG, LogRecord("Login response.")
                       .Add("http_status_code", status)
                       .Add("length", static_cast<unsigned long long>(answer.size()))
                       .Add("body", LoggedAnswer(answer)));
    return answer;
}

void AuthenticationCommon::Accept(const Json& answer, uint64_t started)
{
    const int64_t responseTime = static_cast<int64_t>(NowMs() - started);
    std::string gateway = m_settings->GatewayUri();
    if (gateway.empty() && (!answer.GetNamedValue(L"gatewayUri", &gateway) || gateway.empty())) {
        Log(LOG_DEBUG, LogRecord("authen failed,because get response [ql-gateway uri] empty"));
        throw Exception(RC_006_011_002, "", 0);
    }
    SetGatewayUri(gateway);

    std::string token;
    if (!answer.GetNamedValue(L"token", &token) || token.empty()) {
        Log(LOG_DEBUG, LogRecord("authen failed,because get response [token] empty"));
        throw Exception(RC_006_011_002, "", 0);
    }
    if (!IsPrintableAscii(token)) {
        Log(LOG_DEBUG, LogRecord("authen failed,because get response [token] not printable"));
        throw Exception(RC_006_011_002, "", 0);
    }
    if (!IsNumberWithin(answer, L"oldPasswordPeriod", INT32_MIN, INT32_MAX) ||
        !IsNumberWithin(answer, L"passwordChangedAt", 0, UINT32_MAX)) {
        Log(LOG_DEBUG, LogRecord("authen failed,because get response [password age] malformed"));
        throw Exception(RC_006_011_002, "", 0);
    }
    {
        std::lock_guard guard(m_lock);
        m_token = token;
        m_logged_in = true;
    }

    LogRecord success(StrRes::GetString(16));
    success.Add("user_name", m_settings->Name()).Add("response_time", static_cast<long long>(responseTime));
    EventLog::Report(LOG_INFO, success.ToString());
    Logger::WriteRecord(LOG_INFO, success);
    m_settings->Save();
    Log(LOG_DEBUG, LogRecord("login successfully."));
    OnLoginSucceeded(answer);
}

void AuthenticationCommon::OnLoginFailed(const QLException& e)
{
    Log(LOG_DEBUG,
        LogRecord("AuthenticationCommon::OnLoginFailed()").Add("ref_code", e.GetId()).Add(L"msg", e.GetText()));
    ErrorMessage::Notify(e.GetText(), e.GetId());
}

void AuthenticationCommon::OnLoginFailed(const Exception& e, const std::string& serverCode,
                                         const std::string& serverMessage, const ProxyInfo& proxy,
                                         const std::wstring& apiPath)
{
    Log(LOG_DEBUG, LogRecord("AuthenticationCommon::OnLoginFailed()"));
    const std::string coreApiUri = CoreApiUri();
    const UrlInfo server(coreApiUri, -1);
    const int32_t value = e.GetValue();

    LogRecord record;
    record.SetMessageId(e.GetCode());
    auto addServer = [&] { record.Add("serverURI", server.GetHost()).Add("serverPort", server.GetPort()); };
    auto addProxy = [&] { record.Add("proxyURI", proxy.GetHost()).Add("proxyPort", proxy.GetPort()); };
    if (e.IsCode(RC_000_009)) {
        record.Add("setting_name", e.GetMessage());
    } else if (e.IsCode(RC_006_011_003)) {
        record.Add("name", e.GetMessage());
    } else if (e.IsCode(RC_000_002)) {
        record.SetMessage(e.GetMessage());
        record.Add("server address", coreApiUri);
    } else if (e.IsCode(RC_019_016_004) || e.IsCode(RC_019_016_000)) {
        addServer();
        addProxy();
        record.Add(L"apiPath", apiPath).Add("serverErrorCode", value);
    } else if (e.IsCode(RC_019_016_003)) {
        addServer();
        record.Add(L"apiPath", apiPath).Add("serverErrorCode", value);
    } else if (e.IsCode(RC_019_016_001) || e.IsCode(RC_019_016_002)) {
        addServer();
        record.Add(L"apiPath", apiPath);
    } else if (e.IsCode(RC_006_011_001)) {
        record.SetMessage(e.GetMessage());
        record.Add("server address", coreApiUri);
        addProxy();
        record.Add(L"apiPath", apiPath).Add("response_code", serverCode);
        if (value == 400 || value == 401) {
            record.Add("response_message", serverMessage);
        }
    }

    if (e.IsCode(RC_006_011_001) && (value == 400 || value == 401)) {
        int32_t number = ServerCodeValue(serverCode);
        if (number > 10 && (number % 10 == 1 || number % 10 == 3)) {
            number /= 10;
        }
        ErrorMessage::Report(record, Wide(serverMessage), value, number, true);
        return;
    }
    if (e.IsCode(RC_006_011_001)) {
        std::wstring technical;
        {
            std::lock_guard guard(g_messageLock);
            const char* code = RC_006_011_001;
            const uint32_t language = m_settings ? m_settings->LanguageIndex() : 0;
            if (const MessageText* text = ErrorMessage::Find(code, 0)) {
                technical = WinFormat::Format(text->detail[language < 2 ? language : 0], value);
            }
        }
        record.message = technical.substr(0, 1024);
    }
    ErrorMessage::Report(record, L"", value, 0, true);
}

void AuthenticationCommon::OnLoginSucceeded(const Json&)
{
}

void AuthenticationCommon::Logout()
{
    std::lock_guard guard(m_lock);
    EndSession(m_logged_in);
}

void AuthenticationCommon::EndSession(bool wasLoggedIn)
{
    // Only the log writer and the event log here: Log would take the message
    // lock, which comes before this object's lock.
    if (wasLoggedIn) {
        Logger::Write(LOG_ANNOYING, L"logout");
        const std::string name = m_settings ? m_settings->Name() : std::string();
        if (!name.empty()) {
            LogRecord record(StrRes::GetString(17));
            record.Add("user_name", name);
            EventLog::Report(LOG_INFO, record.ToString());
            Logger::WriteRecord(LOG_INFO, record);
        }
    }
    m_token.clear();
    m_base_connection_id.clear();
    m_logged_in = false;
}

} // namespace QLCOMMON
