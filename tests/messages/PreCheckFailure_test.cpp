// What each result of the certificate pre-check means for its caller.
#include "win-common/messages/PreCheckFailure.h"

#include "win-common/tls/SslCertChecker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace QLCOMMON {
namespace {

using Kind = PreCheckFailure::Kind;

TEST(PreCheckFailureTest, MapsEachResultToItsFailure)
{
    const struct {
        int result;
        const wchar_t* report;
        Kind kind;
        int32_t proxyStatus;
    } cases[] = {
        {SslCertChecker::kPassed, L"", Kind::None, 0},
        {SslCertChecker::kTlsFailed, L"handshake failed", Kind::ServerUnreachable, 0},
        {SslCertChecker::kConnectFailed, L"", Kind::ServerUnreachable, 0},
        {SslCertChecker::kProxyFailed, L"503", Kind::ProxyStatus, 503},
        {SslCertChecker::kProxyFailed, L"100", Kind::ProxyStatus, 100},
        {SslCertChecker::kProxyFailed, L"505", Kind::ProxyStatus, 505},
        {SslCertChecker::kProxyFailed, L"99", Kind::ProxyUnreachable, 0},
        {SslCertChecker::kProxyFailed, L"506", Kind::ProxyUnreachable, 0},
        {SslCertChecker::kProxyFailed, L"", Kind::ProxyUnreachable, 0},
        {SslCertChecker::kProxyFailed, L"connection refused", Kind::ProxyUnreachable, 0},
        {SslCertChecker::kHostNotFound, L"", Kind::ServerUnresolved, 0},
        {SslCertChecker::kProxyNotFound, L"", Kind::ProxyUnresolved, 0},
        {SslCertChecker::kTimedOut, L"", Kind::TimedOut, 0},
        {SslCertChecker::kProxyAuthRequired, L"407", Kind::ProxyLogin, 0},
        {SslCertChecker::kUntrusted, L"untrusted", Kind::Certificate, 0},
        {SslCertChecker::kDateInvalid, L"", Kind::Certificate, 0},
        {SslCertChecker::kHostMismatch, L"", Kind::Certificate, 0},
        {11, L"", Kind::Certificate, 0},
        {-1, L"", Kind::Certificate, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << ", report "
                                        << testing::PrintToString(std::wstring(c.report)));
        const PreCheckFailure failure = PreCheckFailure::Of(c.result, c.report);
        EXPECT_EQ(failure.kind, c.kind);
        if (c.kind == Kind::ProxyStatus) {
            EXPECT_EQ(failure.proxyStatus, c.proxyStatus);
        }
    }
}

} // namespace
} // namespace QLCOMMON
