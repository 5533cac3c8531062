#pragma once
// What a result of the TLS certificate pre-check means for the connection that
// waits on it: one kind of failure for each way the check can end, with the
// proxy's status when a refused tunnel carried one the user is shown. Each
// caller turns the kind into its own lines and failures.

#include <cstdint>
#include <string>

namespace QLCOMMON {

class PreCheckFailure {
public:
    enum class Kind {
        None,              // the check passed
        ServerUnreachable, // TLS or the connection to the server failed
        ProxyStatus,       // the proxy refused the tunnel with a status that is shown
        ProxyUnreachable,  // the proxy or its tunnel failed otherwise
        ServerUnresolved,  // the server's name did not resolve
        ProxyUnresolved,   // the proxy's name did not resolve
        TimedOut,          // a step ran out of time
        ProxyLogin,        // the proxy asks for a login (407)
        Certificate,       // the certificate is not trusted, or the result is unknown
    };

    // result: a CertCheckResult value; report: the checker's message.
    static PreCheckFailure Of(int result, const std::wstring& report);

    Kind kind = Kind::None;
    int32_t proxyStatus = 0; // for ProxyStatus
};

} // namespace QLCOMMON
