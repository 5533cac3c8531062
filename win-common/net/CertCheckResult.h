#pragma once
// The results of the TLS certificate pre-check (SslCertChecker::Check), named
// below the TLS folder so that every caller of the check may read them.

namespace QLCOMMON {

struct CertCheckResult {
    enum Value : int {
        kPassed = 0,
        kTlsFailed = 1,         // TLS set-up or handshake failed, or no certificate came
        kUntrusted = 2,         // the chain does not end in a trusted root
        kDateInvalid = 3,       // only the validity period is wrong
        kHostMismatch = 4,      // trusted, but no name matches the server host
        kConnectFailed = 5,     // the direct TCP connection failed
        kProxyFailed = 6,       // the proxy or its tunnel failed
        kHostNotFound = 7,      // the server's name did not resolve
        kProxyNotFound = 8,     // the proxy's name did not resolve
        kTimedOut = 9,          // a step ran out of time, or the proxy answered 408
        kProxyAuthRequired = 10 // the proxy answered 407
    };
};

} // namespace QLCOMMON
