#pragma once
// The service's synchronous HTTP exchange: one request, its whole answer.
// One transport object stands for the session, connection and request of an
// exchange; its holder closes it when released. Every failure is thrown as a
// coded exception (see HttpFailure); nothing is returned as a failure.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "win-common/http/IHttpTransport.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"

namespace QLCOMMON {

using HttpRequestHolder = std::unique_ptr<IHttpTransport>;

// The browser-like User-Agent line that every request of the service carries.
inline constexpr wchar_t HTTP_USER_AGENT_HEADER[] =
    L"User-Agent: Mozilla / 5.0[en](X11; I; FreeBSD 2.2.7 - RELEASE i386)";

// The HttpsTimeout setting in seconds as it is at the moment of asking.
using HttpsTimeoutReader = std::function<int32_t()>;

// The bound of each step of an exchange: the HttpsTimeout setting in
// milliseconds (10 seconds without a reader or for a value below one second).
int64_t GetHttpsTimeoutMs(const HttpsTimeoutReader& seconds);

// Sends verb and path (request target with query) to the server through the
// proxy, with the body bytes and the extra header lines (CRLF between lines),
// and reads the answer: the body is appended to *response, the head replaces
// *rawHeaders, the status goes to *status; a null output is not read. True
// for any answer, whatever its status. Each step is bounded by the
// HttpsTimeout that the reader gives as the connection is opened.
bool SendHttpRequest(const std::wstring& verb, const UrlInfo& server, const ProxyInfo& proxy, const std::wstring& path,
                     const std::string& body, const std::wstring& headers, std::string* response,
                     std::wstring* rawHeaders, uint32_t* status, const HttpsTimeoutReader& timeout);

// Opens the exchange into the holder and sends the request.
void OpenAndSendRequest(const std::wstring& verb, const UrlInfo& server, const ProxyInfo& proxy,
                        const std::wstring& path, const std::string& body, const std::wstring& headers,
                        HttpRequestHolder& request, const HttpsTimeoutReader& timeout);

// A new exchange with the server and the HttpsTimeout bound, read now.
void OpenConnection(const UrlInfo& server, HttpRequestHolder& request, const HttpsTimeoutReader& timeout);

// Applies the proxy (and its Basic credentials) to the request.
bool SetRequestProxy(IHttpTransport& request, const ProxyInfo& proxy);

// Reads the answer of a sent request into the outputs, as SendHttpRequest.
void ReceiveResponse(IHttpTransport& request, const UrlInfo& server, const ProxyInfo& proxy, std::string* response,
                     std::wstring* rawHeaders, uint32_t* status);

} // namespace QLCOMMON
