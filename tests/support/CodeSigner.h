#pragma once
// A signer of installers made in memory for tests: a self-signed certificate
// with its EC P-256 key, and detached CMS signatures (DER) made with them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace QLTEST {

class CodeSigner {
public:
    // What the certificate's extended key usage says.
    enum class Usage { CodeSigning, ServerAuthOnly, NoExtension };

    struct SignOptions {
        bool carryCertificate = true;
        bool detached = true;
    };

    explicit CodeSigner(Usage usage = Usage::CodeSigning, const std::string& commonName = "QL Test Code Signing");
    CodeSigner(CodeSigner&&) noexcept;
    CodeSigner& operator=(CodeSigner&&) noexcept;
    ~CodeSigner();

    // A SignedData over content, by this signer.
    std::string Sign(const std::string& content, SignOptions options) const;
    std::string Sign(const std::string& content) const { return Sign(content, SignOptions{}); }
    // A detached SignedData over content with two signers, this one and other.
    std::string SignTogether(const CodeSigner& other, const std::string& content) const;
    // A signature in PEM form instead of DER.
    static std::string ToPem(const std::string& der);

    // SHA-256 of the certificate's DER, as bytes and as 64 lowercase hex digits.
    std::array<uint8_t, 32> Digest() const;
    std::string DigestHex() const;

private:
    struct KeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct CertFree {
        void operator()(X509* c) const { X509_free(c); }
    };

    std::unique_ptr<EVP_PKEY, KeyFree> m_key;
    std::unique_ptr<X509, CertFree> m_cert;
};

} // namespace QLTEST
