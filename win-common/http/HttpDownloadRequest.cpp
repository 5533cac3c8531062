#include "win-common/http/HttpDownloadRequest.h"

#include <new>
#include <stdexcept>

#include "platform/AsciiText.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/http/HttpFailure.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/StrRes.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

namespace {

constexpr uint32_t kStatusOk = 200;

// The request target of an http(s) URL: everything from the end of its
// authority on, query and fragment included.
uint32_t CrackPath(const std::string& url, std::string& path)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos ||
        !((schemeEnd == 4 && QLPLATFORM::AsciiText::StartsWithNoCase(url, "http")) ||
          (schemeEnd == 5 && QLPLATFORM::AsciiText::StartsWithNoCase(url, "https")))) {
        return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    }
    const size_t hostStart = schemeEnd + 3;
    const size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == hostStart || hostStart == url.size()) {
        return ERROR_WINHTTP_INVALID_URL;
    }
    path = hostEnd == std::string::npos ? std::string() : url.substr(hostEnd);
    return ERROR_SUCCESS;
}

// The request target and the server of a download URL. A server the URL helper
// cannot read (a blank in the host, a port beyond 65535, ...) would leave no
// host and port 0 to connect to: such a URL is as unusable as one whose path
// cannot be found.
uint32_t CrackUrl(const std::string& url, std::string& path, UrlInfo& server)
{
    if (const uint32_t error = CrackPath(url, path)) {
        return error;
    }
    server.Parse(url, -1);
    return server.GetHost().empty() ? ERROR_WINHTTP_INVALID_URL : ERROR_SUCCESS;
}

void LogWarning(LogRecord record)
{
    Log(LOG_WARNING, record.Add("thread", LogRecord::ThreadId::Current()));
}

} // namespace

int32_t HttpDownloadRequest::Open(const std::string& url, const ProxyInfo& proxy, const std::wstring& headers,
                                  const HttpsTimeoutReader& timeout)
{
    m_proxy = proxy;
    std::string path;
    if (const uint32_t error = CrackUrl(url, path, m_server)) {
        LogWarning(LogRecord("WinHttpCrackUrl error.").Add("err", LogRecord::ErrorNumber{error}));
        ThrowError(error, -1);
    }
    OpenAndSendRequest(L"GET", m_server, m_proxy, StringUtils::StringToWstring(path), std::string(), headers, m_request,
                       timeout);
    if (const uint32_t error = m_request->ReceiveResponse()) {
        LogWarning(LogRecord("WinHttpReceiveResponse error.").Add("err", LogRecord::ErrorNumber{error}));
        ThrowError(error, -1);
    }
    const uint32_t status = m_request->GetStatusCode();
    if (status != kStatusOk) {
        LogWarning(
            LogRecord("WinHttpQueryHeaders error.").Add("err", LogRecord::ErrorNumber{0}).Add("response_code", status));
        ThrowError(0, status);
    }
    return 0;
}

int64_t HttpDownloadRequest::GetContentLength() const
{
    RequireOpen();
    return m_request->GetContentLength();
}

int32_t HttpDownloadRequest::ReadChunk(std::vector<unsigned char>& chunk)
{
    RequireOpen();
    size_t available = 0;
    if (const uint32_t error = m_request->QueryDataAvailable(available)) {
        chunk.clear();
        ThrowError(error, -1);
    }
    if (available == 0) {
        return 0;
    }
    try {
        chunk.resize(available);
    } catch (const std::bad_alloc&) {
        LogRecord line("Receive buffer allocation error.");
        line.SetMessageId(LOGID_902_003);
        Log(LOG_ERROR, line.AddCaller(this));
        const wchar_t* text = GetMessageString(TEXTID_NO_MEMORY);
        throw QLException(TEXTID_NO_MEMORY, text != nullptr ? text : L"");
    }
    size_t read = 0;
    if (const uint32_t error = m_request->ReadData(chunk.data(), available, read)) {
        ThrowError(error, -1);
    }
    chunk.resize(read);
    return 0;
}

void HttpDownloadRequest::ThrowError(uint32_t error, int64_t status) const
{
    HttpFailure::Throw(HttpFailure::Mapping::Download, error, status, m_server, m_proxy, {});
}

void HttpDownloadRequest::RequireOpen() const
{
    if (!m_request) {
        throw std::runtime_error("HTTP client objects Not initialized.");
    }
}

} // namespace QLCOMMON
