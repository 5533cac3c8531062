#include "win-common/tls/SslCertChecker.h"

#include <ctime>
#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "platform/AddressResolver.h"
#include "win-common/error/SystemError.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/StrRes.h"
#include "win-common/net/AccessInfo.h"
#include "win-common/net/SocketWait.h"
#include "win-common/net/WinSock.h"
#include "win-common/text/StringUtils.h"
#include "win-common/tls/CheckLog.h"
#include "win-common/tls/ProxyTunnel.h"
#include "win-common/tls/RootCertificates.h"

namespace QLCOMMON {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using ContextPtr = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, Deleter<SSL, SSL_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void FreeGeneralNames(GENERAL_NAMES* names)
{
    GENERAL_NAMES_free(names);
}
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, FreeGeneralNames>>;

void FreeInfos(STACK_OF(X509_INFO) * infos)
{
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
}
using InfosPtr = std::unique_ptr<STACK_OF(X509_INFO), Deleter<STACK_OF(X509_INFO), FreeInfos>>;

// The slot of a TLS object that points at its check's verdict.
int VerdictIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// A name as it stands in the certificate, NUL bytes and all.
std::string AsText(const ASN1_STRING* value)
{
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<size_t>(ASN1_STRING_length(value)));
}

bool SubjectAltNameMatches(X509* certificate, const std::string& host)
{
    for (int i = 0; i < X509_get_ext_count(certificate); ++i) {
        X509_EXTENSION* extension = X509_get_ext(certificate, i);
        if (OBJ_obj2nid(X509_EXTENSION_get_object(extension)) != NID_subject_alt_name) {
            continue;
        }
        const GeneralNamesPtr names(static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(extension)));
        for (int n = 0; names && n < sk_GENERAL_NAME_num(names.get()); ++n) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), n);
            if (name->type == GEN_DNS && SslCertChecker::MatchHostName(AsText(name->d.dNSName), host) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool CommonNameMatches(X509* certificate, const std::string& host)
{
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) {
        return false;
    }
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    return SslCertChecker::MatchHostName(AsText(value), host) == 0;
}

std::string Fingerprint(X509* certificate)
{
    const EVP_MD* sha1 = EVP_get_digestbyname("sha1");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (sha1 == nullptr || X509_digest(certificate, sha1, digest, &size) != 1) {
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

// A certificate time in the PC's local time, shown with the difference between
// local time and UTC as it is now.
std::wstring LocalTimeText(const ASN1_TIME* time, time_t now, const wchar_t* fallback)
{
    tm utc{};
    tm localNow{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &utc) != 1 || localtime_r(&now, &localNow) == nullptr) {
        return fallback;
    }
    const time_t shown = timegm(&utc) + localNow.tm_gmtoff;
    tm fields{};
    char text[32];
    if (gmtime_r(&shown, &fields) == nullptr || strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &fields) == 0) {
        return fallback;
    }
    return StringUtils::StringToWstring(text);
}

std::wstring Mark(bool passed)
{
    return StrRes::GetString(passed ? 22 : 23);
}

const char* Passed(bool passed)
{
    return passed ? "1" : "0";
}

bool AsciiEqualNoCase(const std::string& a, size_t aFrom, const std::string& b, size_t bFrom, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        char x = a[aFrom + i];
        char y = b[bFrom + i];
        x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
        y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

SslCertChecker::SslCertChecker(const char* const* trustedList, std::chrono::milliseconds timeout)
    : m_trustedList(trustedList != nullptr ? trustedList : RootCertificates::TrustedList()), m_timeout(timeout)
{
}

int SslCertChecker::Check(const ProxyInfo& proxy, const UrlInfo& url, std::wstring* report) const
{
    const ContextPtr context(NewContext());
    if (!context) {
        return kTlsFailed;
    }
    CertVerdict verdict;
    const bool viaProxy = !proxy.GetHost().empty();
    QLPLATFORM::TcpStream socket = ConnectSocket(viaProxy ? static_cast<const UrlInfo&>(proxy) : url);
    if (!socket.IsValid()) {
        const int32_t error = WinSock::GetLastError();
        CheckLog::DebugWithThread(viaProxy ? "check ssl cert failed -> connect proxy server."
                                           : "check ssl cert failed -> connect server.");
        if (error == static_cast<int32_t>(WSAETIMEDOUT)) {
            return kTimedOut;
        }
        if (error == static_cast<int32_t>(WSAHOST_NOT_FOUND)) {
            return viaProxy ? kProxyNotFound : kHostNotFound;
        }
        return viaProxy ? kProxyFailed : kConnectFailed;
    }
    if (viaProxy) {
        if (const int tunnel = ProxyTunnel::Open(socket, proxy, url, m_timeout, report); tunnel != 0) {
            return tunnel;
        }
    }

    const SslPtr ssl(SSL_new(context.get()));
    if (!ssl) {
        CheckLog::Warning("check ssl cert failed -> create ssl.");
        return kTlsFailed;
    }
    if (const int handshake = Handshake(ssl.get(), socket, url, verdict); handshake != 0) {
        return handshake;
    }
    const CertPtr certificate(SSL_get1_peer_certificate(ssl.get()));
    if (!certificate) {
        CheckLog::Warning("check ssl cert failed -> get ssl cert.");
        return kTlsFailed;
    }
    // Everything that follows works on the certificate alone.
    socket.Close();

    std::wstring hostLines;
    std::wstring dateLine;
    const bool hostPassed = CheckHost(certificate.get(), url, &hostLines) == 0;
    CheckDate(certificate.get(), verdict, &dateLine);
    if (report != nullptr) {
        report->append(Mark(!verdict.trustError) + L"  " + StrRes::GetString(verdict.trustError ? 26 : 25) + L"\n" +
                       hostLines + L"\n\n");
        report->append(Mark(!verdict.dateError) + L"  " + StrRes::GetString(verdict.dateError ? 28 : 27) + L"\n" +
                       dateLine + L"\n\n");
        report->append(Mark(hostPassed) + L" " + StrRes::GetString(hostPassed ? 29 : 30) + L"\n" + L" CN:" +
                       StringUtils::StringToWstring(url.GetUrl(true, "")) + L"\n");
    }
    CheckLog::Debug(std::string("check ssl cert:check ca list = ") + Passed(!verdict.trustError) +
                    ", check host = " + Passed(hostPassed) + ", check date = " + Passed(!verdict.dateError));
    if (verdict.trustError) {
        return kUntrusted;
    }
    if (!hostPassed) {
        return kHostMismatch;
    }
    return verdict.dateError ? kDateInvalid : kPassed;
}

SSL_CTX* SslCertChecker::NewContext() const
{
    const SSL_METHOD* method = TLS_client_method();
    if (method == nullptr) {
        CheckLog::Warning("SSL client method failure.");
        return nullptr;
    }
    OPENSSL_init_ssl(0, nullptr);
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    SSL_CTX* context = SSL_CTX_new(method);
    if (context == nullptr) {
        CheckLog::DebugWithThread("check ssl cert failed -> create ssl context.");
        return nullptr;
    }
    // Only the check's own list is trusted: neither the system store nor default paths.
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const char* const* text = m_trustedList; **text != '\0'; ++text) {
        X509_load_cert_crl_file_mod(store, *text);
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &SslCertChecker::VerifyCallback);
    SSL_CTX_set_options(context, SSL_OP_ALL | SSL_OP_NO_SSLv3);
    return context;
}

int SslCertChecker::Handshake(SSL* ssl, const QLPLATFORM::StreamSocket& socket, const UrlInfo& url,
                              CertVerdict& verdict) const
{
    // What SSL_set_tlsext_host_name does, without its C cast of the name to
    // void*: OpenSSL keeps a copy of the name and never writes through the pointer.
    if (SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(url.GetHost().c_str())) != 1) {
        CheckLog::Warning("check ssl cert failed -> set sni.");
        return kTlsFailed;
    }
    BIO* bio = BIO_new_socket(socket.Handle(), BIO_NOCLOSE);
    if (bio == nullptr) {
        CheckLog::Warning("check ssl cert failed -> ssl socket.");
        return kTlsFailed;
    }
    SSL_set_bio(ssl, bio, bio);
    SSL_set_ex_data(ssl, VerdictIndex(), &verdict);

    // The socket is non-blocking: each wait for the server is bounded by one
    // deadline for the whole handshake, so a server that accepts and then stays
    // silent cannot hold the caller.
    const auto deadline = SocketWait::Clock::now() + m_timeout;
    ERR_clear_error(); // SSL_get_error reads the thread's error queue
    for (;;) {
        const int connected = SSL_connect(ssl);
        if (connected > 0) {
            return 0;
        }
        const int reason = SSL_get_error(ssl, connected);
        const unsigned events = reason == SSL_ERROR_WANT_READ    ? QLPLATFORM::StreamSocket::kReadable
                                : reason == SSL_ERROR_WANT_WRITE ? QLPLATFORM::StreamSocket::kWritable
                                                                 : 0u;
        const int ready = events != 0 ? SocketWait::Ready(socket, events, deadline) : -1;
        if (ready > 0) {
            continue;
        }
        // A failed handshake still counts when the chain was found untrusted: the
        // server's certificate has been seen and is what the check is about.
        if (verdict.trustError) {
            return 0;
        }
        CheckLog::Warning("check ssl cert failed -> ssl connect.");
        return ready == 0 ? kTimedOut : kTlsFailed;
    }
}

int SslCertChecker::X509_load_cert_crl_file_mod(X509_STORE* store, const char* text)
{
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_file());
    if (lookup == nullptr) {
        return 0;
    }
    const BioPtr in(BIO_new_mem_buf(text, -1));
    if (!in) {
        ERR_raise(ERR_LIB_X509, ERR_R_SYS_LIB);
        return 0;
    }
    const InfosPtr infos(PEM_X509_INFO_read_bio(in.get(), nullptr, nullptr, nullptr));
    if (!infos || sk_X509_INFO_num(infos.get()) == 0) {
        ERR_raise(ERR_LIB_X509, ERR_R_PEM_LIB);
        return 0;
    }
    X509_STORE* target = X509_LOOKUP_get_store(lookup);
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
        if (info->x509 != nullptr && X509_STORE_add_cert(target, info->x509) == 1) {
            ++added;
        }
        if (info->crl != nullptr && X509_STORE_add_crl(target, info->crl) == 1) {
            ++added;
        }
    }
    return added;
}

QLPLATFORM::TcpStream SslCertChecker::ConnectSocket(const UrlInfo& address) const
{
    const std::string portText = std::to_string(address.GetPort());
    const QLPLATFORM::AddressResolver::Result resolved =
        QLPLATFORM::AddressResolver::Resolve(address.GetHost(), portText);
    if (resolved.failure != QLPLATFORM::AddressResolver::Failure::None) {
        WinSock::SetLastError(SystemError::WinSockFromResolve(resolved.failure, resolved.error));
        return {};
    }
    int32_t lastError = 0;
    for (const QLPLATFORM::NetAddress& entry : resolved.addresses) {
        if (entry.GetFamily() == QLPLATFORM::NetAddress::Family::Other) {
            CheckLog::Warning("Invalid address family.");
            continue;
        }
        AccessInfo::Log(entry, portText);
        QLPLATFORM::TcpStream socket;
        const int opened = socket.OpenFor(entry);
        const int32_t error = SystemError::WinSockFromErrno(
            opened != 0 ? opened : socket.Connect(entry, SocketWait::Clock::now() + m_timeout));
        if (error == 0) {
            return socket;
        }
        lastError = error;
        Logger::WriteDebug(LOG_WARNING, LogRecord(opened != 0 ? "socket() failure." : "connect() failure.")
                                            .Add("WSAGetLastError", error)
                                            .Add("thread", LogRecord::ThreadId::Current()));
    }
    WinSock::SetLastError(lastError);
    return {};
}

int SslCertChecker::VerifyCallback(int preverified, X509_STORE_CTX* context)
{
    if (preverified == 1) {
        return 1;
    }
    const SSL* ssl = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* verdict = ssl != nullptr ? static_cast<CertVerdict*>(SSL_get_ex_data(ssl, VerdictIndex())) : nullptr;
    if (verdict == nullptr) {
        return 1;
    }
    switch (X509_STORE_CTX_get_error(context)) {
    case X509_V_OK:
        break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        verdict->dateError = true;
        break;
    default:
        verdict->trustError = true;
        break;
    }
    // Never end the handshake: the check always gets to see the certificate.
    return 1;
}

int SslCertChecker::CheckHost(X509* certificate, const UrlInfo& url, std::wstring* lines)
{
    const std::string fingerprint = Fingerprint(certificate);
    if (fingerprint.empty()) {
        return 1;
    }
    // The report names the issuer by the text after its first "CN=", up to the next
    // one, so components printed after the common name come along.
    const std::string issuer = NameToString(X509_get_issuer_name(certificate));
    const size_t at = issuer.find("CN=");
    if (at != std::string::npos && lines != nullptr) {
        const size_t from = at + 3;
        const std::string issuerName = issuer.substr(from, issuer.find("CN=", from) - from);
        if (!issuerName.empty()) {
            *lines = L"CN:" + StringUtils::StringToWstring(issuerName) + L"\n" + L"Fingerprint:" +
                     StringUtils::StringToWstring(fingerprint);
        }
    }
    // A certificate without a subject common name is judged by its alternative
    // names alone; the common name is consulted even when alternative names exist.
    const std::string& host = url.GetHost();
    return SubjectAltNameMatches(certificate, host) || CommonNameMatches(certificate, host) ? 0 : 1;
}

void SslCertChecker::CheckDate(X509* certificate, CertVerdict& verdict, std::wstring* line)
{
    time_t now = time(nullptr);
    const ASN1_TIME* notBefore = X509_get0_notBefore(certificate);
    const ASN1_TIME* notAfter = X509_get0_notAfter(certificate);
    // A time that cannot be compared counts as within the period.
    if (X509_cmp_time(notBefore, &now) > 0 || X509_cmp_time(notAfter, &now) < 0) {
        verdict.dateError = true;
    }
    if (line != nullptr) {
        *line = L"Date:" + LocalTimeText(notBefore, now, L"0000-00-00 00:00:00") + L" - " +
                LocalTimeText(notAfter, now, L"9999-99-99 99:99:99");
    }
}

int SslCertChecker::MatchHostName(const std::string& pattern, const std::string& host)
{
    // A NUL inside a certificate name hides the rest of it from C-string compares;
    // such a name is forged or broken and never matches.
    if (pattern.find('\0') != std::string::npos || host.find('\0') != std::string::npos) {
        return 1;
    }
    if (pattern.size() == host.size() && AsciiEqualNoCase(pattern, 0, host, 0, host.size())) {
        return 0;
    }
    // A wildcard counts only as the end of the first label.
    const size_t star = pattern.find_first_of("*.");
    if (star == std::string::npos || pattern[star] != '*' || star + 1 >= pattern.size() || pattern[star + 1] != '.') {
        return 1;
    }
    if (host.size() < star || !AsciiEqualNoCase(pattern, 0, host, 0, star)) {
        return 1;
    }
    const size_t dot = host.find('.');
    if (dot == std::string::npos) {
        return 1;
    }
    const size_t restSize = pattern.size() - star - 1;
    return host.size() - dot == restSize && AsciiEqualNoCase(pattern, star + 1, host, dot, restSize) ? 0 : 1;
}

std::string SslCertChecker::NameToString(const X509_NAME* name)
{
    const BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || X509_NAME_print(out.get(), name, 0) != 1) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

} // namespace QLCOMMON
