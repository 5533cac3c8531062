#pragma once
// The service's synchronous HTTP exchange: one request, its whole answer.
// One transport object stands for the session, connection and request of an
// exchange; its holder closes it when released. Every failure is thrown as a
// coded exception (see HttpFailure); nothing is returned as a failure.

#include <cstdint>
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

// The bound of each step of an exchange: the HttpsTimeout setting in
// milliseconds (10 seconds when there is no settings object or the value is
// below one second).
int64_t GetHttpsTimeoutMs();

// Sends verb and path (request target with query) to the server through the
// proxy, with the body bytes and the extra header lines (CRLF between lines),
// and reads the answer: the body is appended to *response, the head replaces
// *rawHeaders, the status goes to *status; a null output is not read. True
// for any answer, whatever its status.
bool SendHttpRequest(const std::wstring& verb, const UrlInfo& server, const ProxyInfo& proxy, const std::wstring& path,
                     const std::string& body, const std::wstring& headers, std::string* response,
                     std::wstring* rawHeaders, uint32_t* status);

// Opens the exchange into the holder and sends the request.
void OpenAndSendRequest(const std::wstring& verb, const UrlInfo& server, const ProxyInfo& proxy,
                        const std::wstring& path, const std::string& body, const std::wstring& headers,
                        HttpRequestHolder& request);

// A new exchange with the server and the HttpsTimeout bound.
void OpenConnection(const UrlInfo& server, HttpRequestHolder& request);

// Applies the proxy (and its Basic credentials) to the request.
bool SetRequestProxy(IHttpTransport& request, const ProxyInfo& proxy);

// Reads the answer of a sent request into the outputs, as SendHttpRequest.
void ReceiveResponse(IHttpTransport& request, const UrlInfo& server, const ProxyInfo& proxy, std::string* response,
                     std::wstring* rawHeaders, uint32_t* status);

} // namespace QLCOMMON
