#include "tests/support/CodeSigner.h"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace QLTEST {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Cms = std::unique_ptr<CMS_ContentInfo, CmsFree>;

void Require(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("CodeSigner: ") + what);
    }
}

void AddExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Require(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

Bio MemoryOf(const std::string& content)
{
    Bio bio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    Require(bio != nullptr, "memory");
    return bio;
}

std::string Der(CMS_ContentInfo* cms)
{
    Bio out(BIO_new(BIO_s_mem()));
    Require(out != nullptr && i2d_CMS_bio(out.get(), cms) == 1, "DER");
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

CodeSigner::CodeSigner(Usage usage, const std::string& commonName) : m_key(EVP_EC_gen("P-256")), m_cert(X509_new())
{
    Require(m_key && m_cert, "key");
    X509* cert = m_cert.get();
    unsigned char serial[16];
    Require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    Require(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr, "serial");
    BN_free(number);
    Require(X509_set_version(cert, X509_VERSION_3) == 1, "version");
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    Require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
            "name");
    Require(X509_set_issuer_name(cert, name) == 1 && X509_set_pubkey(cert, m_key.get()) == 1, "issuer");
    AddExtension(cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, NID_key_usage, "critical,digitalSignature");
    if (usage == Usage::CodeSigning) {
        AddExtension(cert, NID_ext_key_usage, "codeSigning");
    } else if (usage == Usage::ServerAuthOnly) {
        AddExtension(cert, NID_ext_key_usage, "serverAuth");
    }
    Require(X509_sign(cert, m_key.get(), EVP_sha256()) > 0, "sign");
}

CodeSigner::CodeSigner(CodeSigner&&) noexcept = default;
CodeSigner& CodeSigner::operator=(CodeSigner&&) noexcept = default;
CodeSigner::~CodeSigner() = default;

std::string CodeSigner::Sign(const std::string& content, SignOptions options) const
{
    const Bio data = MemoryOf(content);
    unsigned int flags = CMS_BINARY;
    if (options.detached) {
        flags |= CMS_DETACHED;
    }
    if (!options.carryCertificate) {
        flags |= CMS_NOCERTS;
    }
    const Cms cms(CMS_sign(m_cert.get(), m_key.get(), nullptr, data.get(), flags));
    Require(cms != nullptr, "CMS_sign");
    return Der(cms.get());
}

std::string CodeSigner::SignTogether(const CodeSigner& other, const std::string& content) const
{
    const unsigned int flags = CMS_BINARY | CMS_DETACHED;
    const Cms cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL));
    Require(cms != nullptr, "CMS_sign");
    Require(CMS_add1_signer(cms.get(), m_cert.get(), m_key.get(), EVP_sha256(), 0) != nullptr &&
                CMS_add1_signer(cms.get(), other.m_cert.get(), other.m_key.get(), EVP_sha256(), 0) != nullptr,
            "CMS_add1_signer");
    const Bio data = MemoryOf(content);
    Require(CMS_final(cms.get(), data.get(), nullptr, flags) == 1, "CMS_final");
    return Der(cms.get());
}

std::string CodeSigner::ToPem(const std::string& der)
{
    Bio out(BIO_new(BIO_s_mem()));
    Require(out != nullptr && PEM_write_bio(out.get(), "CMS", "", reinterpret_cast<const unsigned char*>(der.data()),
                                            static_cast<long>(der.size())) > 0,
            "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::array<uint8_t, 32> CodeSigner::Digest() const
{
    std::array<uint8_t, 32> digest{};
    unsigned int size = 0;
    Require(X509_digest(m_cert.get(), EVP_sha256(), digest.data(), &size) == 1 && size == digest.size(), "digest");
    return digest;
}

std::string CodeSigner::DigestHex() const
{
    std::string hex;
    for (const uint8_t byte : Digest()) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

} // namespace QLTEST
