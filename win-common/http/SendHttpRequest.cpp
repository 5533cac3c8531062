#include "win-common/http/SendHttpRequest.h"

#include <new>

#include "win-common/error/Exception.h"
#include "win-common/http/HttpFailure.h"
#include "win-common/http/HttpTransportFactory.h"
#include "win-common/log/Log.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

namespace {

constexpr int32_t kDefaultTimeoutSeconds = 10;
// A login answer is a small JSON text: a larger one is refused as if the
// buffer could not grow, so that no server can make the service allocate
// without end.
constexpr size_t kMaxResponseBytes = 16UL * 1024 * 1024;

[[noreturn]] void ThrowNotInitialized()
{
    throw Exception(RC_019_016_001, "", 0);
}

[[noreturn]] void ThrowNoMemory()
{
    throw Exception(RC_000_001, "", 0);
}

void LogStepError(const char* message, uint32_t error)
{
    Log(LOG_WARNING,
        LogRecord(message).Add("err", LogRecord::ErrorNumber{error}).Add("thread", LogRecord::ThreadId::Current()));
}

// Appends the whole body, block by block.
uint32_t ReadBody(IHttpTransport& request, std::string& response)
{
    std::string block;
    for (;;) {
        size_t available = 0;
        if (const uint32_t error = request.QueryDataAvailable(available)) {
            return error;
        }
        if (available == 0) {
            return 0;
        }
        if (available > kMaxResponseBytes - response.size()) {
            ThrowNoMemory();
        }
        block.resize(available);
        size_t read = 0;
        if (const uint32_t error = request.ReadData(reinterpret_cast<unsigned char*>(block.data()), available, read)) {
            return error;
        }
        response.append(block, 0, read);
    }
}

} // namespace

int64_t GetHttpsTimeoutMs(const HttpsTimeoutReader& reader)
{
    int32_t seconds = reader ? reader() : kDefaultTimeoutSeconds;
    // Below one second a step would have no bound at all.
    if (seconds < 1) {
        seconds = kDefaultTimeoutSeconds;
    }
    return static_cast<int64_t>(seconds) * 1000;
}

bool SendHttpRequest(const std::wstring& verb, const UrlInfo& server, const ProxyInfo& proxy, const std::wstring& path,
                     const std::string& body, const std::wstring& headers, std::string* response,
                     std::wstring* rawHeaders, uint32_t* status, const HttpsTimeoutReader& timeout)
{
    if (verb.empty() || server.GetHost().empty() || path.empty()) {
        ThrowNotInitialized();
    }
    HttpRequestHolder request;
    OpenAndSendRequest(verb, server, proxy, path, body, headers, request, timeout);
    ReceiveResponse(*request, server, proxy, response, rawHeaders, status);
    return true;
}

void OpenAndSendRequest(const std::wstring& verb, const UrlInfo& server, const ProxyInfo& proxy,
                        const std::wstring& path, const std::string& body, const std::wstring& headers,
                        HttpRequestHolder& request, const HttpsTimeoutReader& timeout)
{
    OpenConnection(server, request, timeout);
    if (!request->OpenRequest(StringUtils::WstringToString(verb), StringUtils::WstringToString(path))) {
        ThrowNotInitialized();
    }
    if (!SetRequestProxy(*request, proxy)) {
        ThrowNotInitialized();
    }
    if (const uint32_t error = request->Send(StringUtils::WstringToString(headers), body)) {
        LogStepError("WinHttpSendRequest error.", error);
        HttpFailure::Throw(HttpFailure::Mapping::Send, error, -1, server, proxy, path);
    }
}

void OpenConnection(const UrlInfo& server, HttpRequestHolder& request, const HttpsTimeoutReader& timeout)
{
    request = HttpTransportFactory::Create();
    if (!request || !request->Connect(server, GetHttpsTimeoutMs(timeout))) {
        ThrowNotInitialized();
    }
}

bool SetRequestProxy(IHttpTransport& request, const ProxyInfo& proxy)
{
    return request.SetProxy(proxy);
}

void ReceiveResponse(IHttpTransport& request, const UrlInfo& server, const ProxyInfo& proxy, std::string* response,
                     std::wstring* rawHeaders, uint32_t* status)
{
    uint32_t error = request.ReceiveResponse();
    if (error == 0 && status != nullptr) {
        *status = request.GetStatusCode();
    }
    try {
        if (error == 0 && rawHeaders != nullptr && !request.GetRawHeaders().empty()) {
            *rawHeaders = StringUtils::StringToWstring(request.GetRawHeaders());
        }
        if (error == 0 && response != nullptr) {
            error = ReadBody(request, *response);
        }
    } catch (const std::bad_alloc&) {
        ThrowNoMemory();
    }
    if (error != 0) {
        LogStepError("WinHttpReceiveResponse error.", error);
        HttpFailure::Throw(HttpFailure::Mapping::Receive, error,
                           status != nullptr ? static_cast<int64_t>(*status) : int64_t{-1}, server, proxy, {});
    }
}

} // namespace QLCOMMON
