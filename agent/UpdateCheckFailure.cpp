#include "agent/UpdateCheckFailure.h"

#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"
#include "win-common/update/DescriptionExcerpt.h"

namespace QLCOMMON {

namespace {

std::wstring Text(int id)
{
    const wchar_t* text = GetMessageString(id);
    return text != nullptr ? text : L"";
}

void LogError(LogRecord record, const void* self)
{
    Log(LOG_ERROR, record.AddCaller(self));
}

void OnCodedFailure(const Exception& e, const std::string& uri, const ProxyInfo& proxy, const void* self)
{
    LogError(LogRecord("Download JSON thrown exception.").Add("sub code", e.GetValue()), self);
    if (e.IsCode(RC_000_002)) {
        const std::wstring info = Text(TEXTID_CERTIFICATE) + StringUtils::StringToWstring(e.GetMessage());
        Log(LOG_ERROR, LogRecord("Failed to verify the certficate.")
                           .SetMessageId(LOGID_901_005)
                           .Add(L"info", info)
                           .Add("server address", uri));
        ErrorMessage::Notify(info, TEXTID_CERTIFICATE);
        return;
    }
    if (e.IsCode(RC_019_016_004) || e.IsCode(RC_019_016_000)) {
        UpdateCheckFailure::ConnectFailed(uri);
        return;
    }
    UpdateCheckFailure::ReportCoded(e, uri, proxy);
}

} // namespace

void UpdateCheckFailure::ConnectFailed(const std::string& uri)
{
    Log(LOG_ERROR, LogRecord("Failed to connect to the HTTP server.").SetMessageId(LOGID_902_001).Add("uri", uri));
    const UrlInfo server(uri, -1);
    ErrorMessage::Notify(WinFormat::Format(Text(TEXTID_SERVER_UNREACHABLE),
                                           StringUtils::StringToWstring(server.GetHost()), server.GetPort()),
                         TEXTID_SERVER_UNREACHABLE);
}

void UpdateCheckFailure::ReportCoded(const Exception& e, const std::string& uri, const ProxyInfo& proxy)
{
    if (e.GetCode() == nullptr) {
        return;
    }
    LogRecord record;
    record.SetMessageId(e.GetCode());
    record.Add("serverURI", uri).Add("proxyURI", proxy.GetHost()).Add("proxyPort", proxy.GetPort());
    if (e.IsCode(RC_000_009)) {
        record.Add("setting_name", e.GetMessage());
    } else if (e.IsCode(RC_019_016_003)) {
        record.Add("serverURI", uri).Add("serverErrorCode", e.GetValue());
    }
    ErrorMessage::Report(record, std::wstring(), e.GetValue(), 0, true);
}

int32_t UpdateCheckFailure::FromDownload(const std::exception_ptr& failure, const std::string& uri,
                                         const ProxyInfo& proxy, const void* self)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QLException& e) {
        LogError(LogRecord("Download JSON thrown QLException.").Add("ref_code", e.GetId()).Add(L"msg", e.GetText()),
                 self);
        ErrorMessage::Notify(e.GetText(), e.GetId());
    } catch (const Exception& e) {
        OnCodedFailure(e, uri, proxy, self);
    } catch (const std::exception& e) {
        LogError(LogRecord("Download JSON failed.").Add("what", e.what()), self);
    } catch (...) {
        LogError(LogRecord("Download JSON failed."), self);
    }
    return E_FAIL;
}

int32_t UpdateCheckFailure::FromDescription(const std::string& text, const void* self)
{
    const std::wstring message = Text(TEXTID_UPDATE_FAILED);
    LogRecord record("Invalid json string.");
    record.SetMessageId(LOGID_903_001);
    record.Add("ref_code", TEXTID_UPDATE_FAILED).Add(L"msg", message).Add("json", DescriptionExcerpt(text));
    LogError(record, self);
    ErrorMessage::Notify(message, TEXTID_UPDATE_FAILED);
    return E_FAIL;
}

} // namespace QLCOMMON
