#pragma once
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace QLTEST {

// What a certificate made by a TestCA says about itself.
struct CertificateSpec {
    // Subject common name; empty leaves the subject without a CN. Any bytes, a NUL included.
    std::string commonName = "localhost";
    // Subject alternative names: IPv4/IPv6 literals become IP entries, the rest DNS
    // names of any bytes, a NUL included.
    std::vector<std::string> altNames = {"localhost", "127.0.0.1", "::1"};
    // Validity in seconds relative to now (negative: in the past).
    long notBeforeOffset = -24L * 3600;
    long notAfterOffset = 30L * 24 * 3600;
};

// A certificate with its private key, all in PEM.
struct IssuedCertificate {
    std::string certificatePem;
    std::string keyPem;
    // The certificate followed by the intermediates up to (not including) the root.
    std::string chainPem;
};

// A certification authority made in memory for tests (EC P-256 keys). A root made by
// the constructor is unknown to everything but the tests that trust its PEM; each
// TestCA made the same way is a different, unrelated authority.
class TestCA {
public:
    explicit TestCA(const std::string& commonName = "QL Test Root CA", long notBeforeOffset = -24L * 3600,
                    long notAfterOffset = 365L * 24 * 3600);

    TestCA(TestCA&&) noexcept;
    TestCA& operator=(TestCA&&) noexcept;
    ~TestCA();

    // This authority's own certificate (for a root: the text a client trusts).
    const std::string& CertificatePem() const { return m_certificatePem; }

    // A server certificate signed by this authority.
    IssuedCertificate Issue(const CertificateSpec& wanted = {}) const;

    // A subordinate authority signed by this one; what it issues chains through it.
    TestCA IssueIntermediate(const std::string& commonName, long notBeforeOffset = -24L * 3600,
                             long notAfterOffset = 365L * 24 * 3600) const;

    // A certificate that signs itself (no authority vouches for it).
    static IssuedCertificate SelfSigned(const CertificateSpec& wanted = {});

private:
    struct KeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct CertFree {
        void operator()(X509* c) const { X509_free(c); }
    };
    using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
    using Cert = std::unique_ptr<X509, CertFree>;

    TestCA(Key key, Cert cert, std::string chainAbove);

    static Key NewKey();
    static Cert MakeCertificate(EVP_PKEY* subjectKey, const std::string& commonName,
                                const std::vector<std::string>& altNames, bool isCA, long notBeforeOffset,
                                long notAfterOffset, X509* issuer, EVP_PKEY* issuerKey);
    static std::string ToPem(X509* cert);
    static std::string ToPem(EVP_PKEY* key);

    Key m_key;
    Cert m_cert;
    std::string m_certificatePem;
    // PEM of this authority and its parents below the root (empty for a root).
    std::string m_chainAbove;
};

} // namespace QLTEST
