#pragma once
// The TLS certificate pre-check: before the service talks to an https server it
// opens a TLS connection of its own, directly or through the proxy's CONNECT
// tunnel, and judges the server's certificate against its own trusted list, the
// server's host name and the current date, so that a certificate problem reaches
// the user with its reason. The check only looks: it changes nothing that the
// real connections (libcurl, gRPC) later verify on their own.

#include <chrono>
#include <string>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/TcpStream.h"
#include "win-common/net/CertCheckResult.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/tls/CertVerdict.h"

namespace QLCOMMON {

class SslCertChecker {
public:
    // Results of Check.
    using Result = CertCheckResult::Value;
    using enum CertCheckResult::Value;

    // Each network step (the connect to each address, the proxy's reply, the
    // handshake) gets this much time.
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

    // trustedList: PEM texts ended by an empty text; the built-in list unless given.
    explicit SslCertChecker(const char* const* trustedList = nullptr,
                            std::chrono::milliseconds timeout = kDefaultTimeout);

    // Checks the certificate of the server at url (through proxy when its host is
    // not empty). The report, or for a refused tunnel the proxy's status, is
    // appended to *report when report is not null. Never throws for a network or
    // TLS failure.
    int Check(const ProxyInfo& proxy, const UrlInfo& url, std::wstring* report) const;

    // Adds every PEM certificate and CRL of the text to the store; returns how
    // many were added. An unreadable text raises an X509 error and adds nothing.
    static int X509_load_cert_crl_file_mod(X509_STORE* store, const char* text);

    // A socket connected to the address's host and port, or none with the
    // thread's WinSock error set (WSAETIMEDOUT when no address answered in time).
    QLPLATFORM::TcpStream ConnectSocket(const UrlInfo& address) const;

    // Installed on the TLS context: records what the chain verification found in
    // the check's verdict and always lets the handshake go on.
    static int VerifyCallback(int preverified, X509_STORE_CTX* context);

    // 0 when a DNS subject alternative name or the subject common name matches the
    // host of url, else 1. lines, when given, gets the issuer's "CN:" and the
    // certificate's "Fingerprint:" line.
    static int CheckHost(X509* certificate, const UrlInfo& url, std::wstring* lines);

    // Sets verdict.dateError when now is outside the certificate's validity period;
    // line, when given, gets the "Date:" line in local time.
    static void CheckDate(X509* certificate, CertVerdict& verdict, std::wstring* line);

    // 0 when the certificate name (a wildcard only as the end of its first label)
    // matches the host, ignoring ASCII case; 1 otherwise and for any name that
    // holds a NUL byte.
    static int MatchHostName(const std::string& pattern, const std::string& host);

    // The name as X509_NAME_print writes it: "C=US, O=Org, CN=Root CA".
    static std::string NameToString(const X509_NAME* name);

private:
    SSL_CTX* NewContext() const;
    int Handshake(SSL* ssl, const QLPLATFORM::StreamSocket& socket, const UrlInfo& url, CertVerdict& verdict) const;

    const char* const* m_trustedList;
    std::chrono::milliseconds m_timeout;
};

} // namespace QLCOMMON
