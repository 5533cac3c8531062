#include "win-common/tls/ProxyTunnel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "win-common/net/SocketWait.h"
#include "win-common/tls/CheckLog.h"
#include "win-common/tls/SslCertChecker.h"
#include "win-common/util/Base64.h"

namespace QLCOMMON {

namespace {

// A reply head longer than this is judged on what came.
constexpr size_t kHeadLimit = 16384;
const std::string kHeadEnd = "\r\n\r\n";

// The number at the position as atoi reads it (leading blanks, a sign, digits),
// kept within the int range.
int LeadingNumber(const std::string& text, size_t at)
{
    const long value = std::strtol(text.c_str() + at, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// A host as it stands in a request target: an IPv6 address in brackets.
std::string Authority(const std::string& host)
{
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// Reads the reply head up to and including its blank line, even when it comes in
// several pieces, and never beyond it: what follows belongs to the server.
// False when nothing came before the deadline or before the proxy closed;
// lastRecv is what the last read returned.
bool ReadHead(const QLPLATFORM::StreamSocket& socket, SocketWait::Clock::time_point deadline, std::string& head,
              long& lastRecv)
{
    char buffer[4096];
    while (head.find(kHeadEnd) == std::string::npos && head.size() < kHeadLimit) {
        const int ready = SocketWait::Ready(socket, QLPLATFORM::StreamSocket::kReadable, deadline);
        if (ready <= 0) {
            return false;
        }
        const size_t room = std::min(sizeof(buffer), kHeadLimit - head.size());
        const QLPLATFORM::StreamSocket::Transfer peeked = socket.Peek(buffer, room);
        if (peeked.Interrupted() || peeked.WouldBlock()) {
            continue;
        }
        lastRecv = peeked.count;
        if (peeked.count <= 0) {
            return !head.empty();
        }
        // Look for the blank line across the join of what came before and this piece.
        const size_t from = head.size() > 3 ? head.size() - 3 : 0;
        const size_t end = (head + std::string(buffer, static_cast<size_t>(peeked.count))).find(kHeadEnd, from);
        const size_t take =
            end == std::string::npos ? static_cast<size_t>(peeked.count) : end + kHeadEnd.size() - head.size();
        const QLPLATFORM::StreamSocket::Transfer taken = socket.Receive(buffer, take);
        if (taken.count <= 0) {
            return !head.empty();
        }
        head.append(buffer, static_cast<size_t>(taken.count));
    }
    return true;
}

} // namespace

std::string ProxyTunnel::Request(const ProxyInfo& proxy, const UrlInfo& server)
{
    const std::string host = Authority(server.GetHost());
    std::string request = "CONNECT " + host + ":" + std::to_string(server.GetPort()) +
                          " HTTP/1.0\r\n"
                          "User-Agent: Mozilla/5.0 [en](X11; I; FreeBSD 2.2.7-RELEASE i386)\r\n"
                          "host: " +
                          host +
                          "\r\n"
                          "content-length: 0\r\n"
                          "proxy-connection: Keep-Alive\r\n"
                          "Pragma: no-cache\r\n";
    if (!proxy.user.empty()) {
        const std::string credentials = proxy.user + ":" + proxy.password;
        request += "Proxy-Authorization: Basic " + Base64::Encode(credentials.data(), credentials.size()) + "\r\n";
    }
    request += "\r\n";
    return request;
}

int ProxyTunnel::Open(const QLPLATFORM::StreamSocket& socket, const ProxyInfo& proxy, const UrlInfo& server,
                      std::chrono::milliseconds timeout, std::wstring* report)
{
    const std::string request = Request(proxy, server);
    if (socket.Send(request.data(), request.size()).count != static_cast<long>(request.size())) {
        CheckLog::DebugWithThread("check ssl cert failed -> request proxy connect server.");
        return SslCertChecker::kProxyFailed;
    }
    const auto deadline = SocketWait::Clock::now() + timeout;
    std::string head;
    long lastRecv = 0;
    if (!ReadHead(socket, deadline, head, lastRecv)) {
        CheckLog::Debug("check ssl cert failed -> wait proxy connect to server,size = " + std::to_string(lastRecv) +
                        ", timeout = " + std::to_string(SocketWait::MillisecondsLeft(deadline)));
        return SslCertChecker::kProxyFailed;
    }
    const std::optional<int> status = Status(head);
    if (!status) {
        return SslCertChecker::kProxyFailed;
    }
    if (*status == 200) {
        return 0;
    }
    CheckLog::Debug("check ssl cert failed -> check proxy response status connect to server 6,status=" +
                    std::to_string(*status));
    if (*status == 407) {
        return SslCertChecker::kProxyAuthRequired;
    }
    if (*status == 408) {
        return SslCertChecker::kTimedOut;
    }
    if (report != nullptr) {
        report->append(std::to_wstring(*status));
    }
    return SslCertChecker::kProxyFailed;
}

std::optional<int> ProxyTunnel::Status(const std::string& head)
{
    const char* failed = nullptr;
    if (head.size() <= 15 || head.compare(0, 5, "HTTP/") != 0) {
        failed = "1";
    } else if (const int major = LeadingNumber(head, 5); major < 1 || major > 9) {
        failed = "2";
    } else if (head[6] != '.') {
        failed = "3";
    } else if (const int minor = LeadingNumber(head, 7); minor < 0 || minor > 9) {
        failed = "4";
    } else if (head[8] != ' ') {
        failed = "5";
    }
    if (failed != nullptr) {
        CheckLog::Debug(std::string("check ssl cert failed -> check proxy response status connect to server ") +
                        failed);
        return std::nullopt;
    }
    return LeadingNumber(head, 8);
}

} // namespace QLCOMMON
