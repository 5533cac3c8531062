#include "agent/InstallerDownloadFailure.h"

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

namespace QLCOMMON {

namespace {

constexpr int kCertificateReference = 433;

void CertificateFailed(const Exception& e, const std::string& uri)
{
    const wchar_t* templ = GetMessageString(TEXTID_CERTIFICATE);
    const std::wstring text =
        std::wstring(templ != nullptr ? templ : L"") + StringUtils::StringToWstring(e.GetMessage());
    LogRecord record(text);
    record.SetMessageId(LOGID_VIEWER_000_002).Add("server address", uri).Add("ref_code", kCertificateReference);
    Log(LOG_ERROR, record);
    ErrorMessage::Notify(text, TEXTID_CERTIFICATE);
}

} // namespace

int32_t InstallerDownloadFailure::Handle(const std::exception_ptr& failure, const std::string& uri,
                                         const ProxyInfo& proxy, const void* self)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QLException& e) {
        LogRecord record("Download thrown exception.");
        record.Add("ref_code", e.GetId()).Add(L"msg", e.GetText());
        Log(LOG_DEBUG, record.AddCaller(self));
        ErrorMessage::Notify(e.GetText(), e.GetId());
    } catch (const Exception& e) {
        if (e.IsCode(RC_000_002)) {
            CertificateFailed(e, uri);
        } else if (e.IsCode(RC_019_016_004) || e.IsCode(RC_019_016_000)) {
            UpdateCheckFailure::ConnectFailed(uri);
        } else {
            UpdateCheckFailure::ReportCoded(e, uri, proxy);
        }
    } catch (const std::exception& e) {
        LogRecord record("Download of the installer failed.");
        record.Add("what", e.what());
        Log(LOG_ERROR, record.AddCaller(self));
    } catch (...) {
        LogRecord record("Download of the installer failed.");
        Log(LOG_ERROR, record.AddCaller(self));
    }
    return E_FAIL;
}

} // namespace QLCOMMON
