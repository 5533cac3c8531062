#include "win-common/net/UrlInfo.h"

#include <chrono>
#include <new>

#include "platform/AddressResolver.h"
#include "platform/IpLiteral.h"
#include "platform/TcpStream.h"
#include "win-common/error/SystemError.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Logger.h"
#include "win-common/net/AccessInfo.h"
#include "win-common/net/WinSock.h"

namespace QLCOMMON {

namespace {

constexpr auto kProbeTimeout = std::chrono::milliseconds(1000);

struct CrackedUrl {
    std::string host;
    int port = 0;
    bool https = false;
};

bool IsHostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// Port text of one to five digits, at most 65535.
bool ParsePort(const std::string& text, int& port)
{
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > 65535) {
        return false;
    }
    port = value;
    return true;
}

// Splits "host[:port]" or "[v6]:port" of an authority without user information.
bool CrackAuthority(const std::string& authority, std::string& host, std::string& portText, bool& hasPort)
{
    std::string rest;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        if (QLPLATFORM::IpLiteral::Parse(host).GetKind() != QLPLATFORM::IpLiteral::Kind::IPv6) {
            return false;
        }
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return false;
        }
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            rest = authority.substr(colon);
        }
        if (host.empty()) {
            return false;
        }
        for (char c : host) {
            if (!IsHostNameChar(c)) {
                return false;
            }
        }
    }
    hasPort = !rest.empty();
    if (hasPort) {
        portText = rest.substr(1);
    }
    return true;
}

// Cracks a lower-cased URL of scheme http or https; returns a Windows error number.
uint32_t CrackUrl(const std::string& url, CrackedUrl& out)
{
    static const std::string kHttp = "http://";
    static const std::string kHttps = "https://";
    out.https = url.compare(0, kHttps.size(), kHttps) == 0;
    const size_t start = out.https ? kHttps.size() : kHttp.size();
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    std::string portText;
    bool hasPort = false;
    if (!CrackAuthority(authority, out.host, portText, hasPort)) {
        return ERROR_WINHTTP_INVALID_URL;
    }
    if (!hasPort) {
        out.port = out.https ? 443 : 80;
    } else if (!ParsePort(portText, out.port)) {
        return ERROR_WINHTTP_INVALID_URL;
    }
    return ERROR_SUCCESS;
}

const wchar_t* CrackErrorText(uint32_t error)
{
    switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
        return L"Not enough memory was available to complete the requested operation.";
    case ERROR_WINHTTP_INVALID_URL:
        return L"The URL is invalid.";
    default:
        return nullptr;
    }
}

bool HasScheme(const std::string& lower)
{
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Tries one address; returns the WinSock error, 0 when a connection was made.
int32_t TryConnect(const QLPLATFORM::NetAddress& address)
{
    QLPLATFORM::TcpStream stream;
    int error = stream.OpenFor(address);
    if (error == 0) {
        error = stream.Connect(address, QLPLATFORM::TcpStream::Clock::now() + kProbeTimeout);
    }
    return SystemError::WinSockFromErrno(error);
}

} // namespace

UrlInfo::UrlInfo(const std::string& url, int port)
{
    Parse(url, port);
}

void UrlInfo::Parse(const std::string& url, int port)
{
    if (url.empty()) {
        m_host.clear();
        m_port = 0;
        m_https = false;
        return;
    }
    uint32_t error = ERROR_SUCCESS;
    CrackedUrl cracked;
    try {
        std::string lower = url;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        // Only a real scheme counts: "httpproxy:8080" is a host and a port.
        if (!HasScheme(lower)) {
            lower.insert(0, "http://");
        }
        error = CrackUrl(lower, cracked);
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (error != ERROR_SUCCESS) {
        if (const wchar_t* text = CrackErrorText(error)) {
            Logger::WriteRecord(LOG_WARNING, LogRecord(text));
        }
        return;
    }
    m_host = std::move(cracked.host);
    m_port = port == -1 ? cracked.port : static_cast<int>(static_cast<uint16_t>(port));
    m_https = cracked.https;
}

std::string UrlInfo::GetUrl(bool withScheme, const std::string& prefix) const
{
    std::string url;
    if (withScheme) {
        url = m_https ? "https://" : "http://";
    }
    url += prefix;
    if (m_host.find(':') != std::string::npos) {
        url += "[" + m_host + "]";
    } else {
        url += m_host;
    }
    url += ":" + std::to_string(m_port);
    return url;
}

bool UrlInfo::CheckConnect() const
{
    const std::string portText = std::to_string(m_port);
    const QLPLATFORM::AddressResolver::Result resolved = QLPLATFORM::AddressResolver::Resolve(m_host, portText);
    if (resolved.failure != QLPLATFORM::AddressResolver::Failure::None) {
        WinSock::SetLastError(SystemError::WinSockFromResolve(resolved.failure, resolved.error));
        return false;
    }
    for (const QLPLATFORM::NetAddress& address : resolved.addresses) {
        if (address.GetFamily() == QLPLATFORM::NetAddress::Family::Other) {
            continue;
        }
        AccessInfo::Log(address, portText);
        const int32_t error = TryConnect(address);
        if (error == 0) {
            return true;
        }
        WinSock::SetLastError(error);
    }
    return false;
}

} // namespace QLCOMMON
