#include "tests/support/TestCA.h"

#include <arpa/inet.h>

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace QLTEST {

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("test CA: ") + what + " failed");
    }
}

bool IsIpLiteral(const std::string& name)
{
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

void AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value)
{
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    Check(ext != nullptr, "making an extension");
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    Check(added == 1, "adding an extension");
}

// Built entry by entry rather than from configuration text, so that a DNS name
// may hold any bytes, a NUL included.
void AddAltNames(X509* cert, const std::vector<std::string>& altNames)
{
    std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)> names(sk_GENERAL_NAME_new_null(),
                                                                        &GENERAL_NAMES_free);
    Check(names != nullptr, "making the alternative names");
    for (const std::string& alt : altNames) {
        GENERAL_NAME* entry = nullptr;
        if (IsIpLiteral(alt)) {
            entry = a2i_GENERAL_NAME(nullptr, nullptr, nullptr, GEN_IPADD, alt.c_str(), 0);
        } else {
            ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
            entry = GENERAL_NAME_new();
            Check(dns != nullptr && entry != nullptr &&
                      ASN1_STRING_set(dns, alt.data(), static_cast<int>(alt.size())) == 1,
                  "making a DNS name");
            GENERAL_NAME_set0_value(entry, GEN_DNS, dns);
        }
        Check(entry != nullptr && sk_GENERAL_NAME_push(names.get(), entry) > 0, "adding an alternative name");
    }
    Check(X509_add1_ext_i2d(cert, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1,
          "adding the alternative names");
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

TestCA::TestCA(const std::string& commonName, long notBeforeOffset, long notAfterOffset) : m_key(NewKey())
{
    m_cert = MakeCertificate(m_key.get(), commonName, {}, true, notBeforeOffset, notAfterOffset, nullptr, m_key.get());
    m_certificatePem = ToPem(m_cert.get());
}

TestCA::TestCA(Key key, Cert cert, std::string chainAbove)
    : m_key(std::move(key)), m_cert(std::move(cert)), m_certificatePem(ToPem(m_cert.get())),
      m_chainAbove(std::move(chainAbove))
{
}

TestCA::TestCA(TestCA&&) noexcept = default;
TestCA& TestCA::operator=(TestCA&&) noexcept = default;
TestCA::~TestCA() = default;

IssuedCertificate TestCA::Issue(const CertificateSpec& wanted) const
{
    Key key = NewKey();
    Cert cert = MakeCertificate(key.get(), wanted.commonName, wanted.altNames, false, wanted.notBeforeOffset,
                                wanted.notAfterOffset, m_cert.get(), m_key.get());
    IssuedCertificate issued;
    issued.certificatePem = ToPem(cert.get());
    issued.keyPem = ToPem(key.get());
    issued.chainPem = issued.certificatePem + m_chainAbove;
    return issued;
}

TestCA TestCA::IssueIntermediate(const std::string& commonName, long notBeforeOffset, long notAfterOffset) const
{
    Key key = NewKey();
    Cert cert =
        MakeCertificate(key.get(), commonName, {}, true, notBeforeOffset, notAfterOffset, m_cert.get(), m_key.get());
    std::string chain = ToPem(cert.get()) + m_chainAbove;
    return TestCA(std::move(key), std::move(cert), std::move(chain));
}

IssuedCertificate TestCA::SelfSigned(const CertificateSpec& wanted)
{
    Key key = NewKey();
    Cert cert = MakeCertificate(key.get(), wanted.commonName, wanted.altNames, false, wanted.notBeforeOffset,
                                wanted.notAfterOffset, nullptr, key.get());
    IssuedCertificate issued;
    issued.certificatePem = ToPem(cert.get());
    issued.keyPem = ToPem(key.get());
    issued.chainPem = issued.certificatePem;
    return issued;
}

TestCA::Key TestCA::NewKey()
{
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "making a key");
    return key;
}

TestCA::Cert TestCA::MakeCertificate(EVP_PKEY* subjectKey, const std::string& commonName,
                                     const std::vector<std::string>& altNames, bool isCA, long notBeforeOffset,
                                     long notAfterOffset, X509* issuer, EVP_PKEY* issuerKey)
{
    Cert cert(X509_new());
    Check(cert != nullptr, "making a certificate");
    Check(X509_set_version(cert.get(), X509_VERSION_3) == 1, "setting the version");

    unsigned char serial[8];
    Check(RAND_bytes(serial, sizeof serial) == 1, "drawing a serial");
    serial[0] &= 0x7f;
    BIGNUM* serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    Check(serialNumber != nullptr, "converting the serial");
    const bool serialSet = BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(serialNumber);
    Check(serialSet, "setting the serial");

    X509_NAME* name = X509_get_subject_name(cert.get());
    Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("QL Test"), -1,
                                     -1, 0) == 1,
          "naming the organisation");
    if (!commonName.empty()) {
        // By length, not as a C string: a test may put a NUL inside the name.
        Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(commonName.data()),
                                         static_cast<int>(commonName.size()), -1, 0) == 1,
              "naming the subject");
    }
    X509* signer = issuer != nullptr ? issuer : cert.get();
    Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "naming the issuer");
    Check(X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, notBeforeOffset, nullptr) != nullptr,
          "setting notBefore");
    Check(X509_time_adj_ex(X509_getm_notAfter(cert.get()), 0, notAfterOffset, nullptr) != nullptr, "setting notAfter");
    Check(X509_set_pubkey(cert.get(), subjectKey) == 1, "setting the key");

    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
    AddExtension(cert.get(), &ctx, NID_basic_constraints, isCA ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(cert.get(), &ctx, NID_key_usage,
                 isCA ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    if (issuer != nullptr) {
        AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
    }
    if (!isCA) {
        AddExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    }
    if (!altNames.empty()) {
        AddAltNames(cert.get(), altNames);
    }
    Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string TestCA::ToPem(X509* cert)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    Check(bio != nullptr && PEM_write_bio_X509(bio.get(), cert) == 1, "writing a certificate");
    return BioText(bio.get());
}

std::string TestCA::ToPem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    Check(bio != nullptr && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a key");
    return BioText(bio.get());
}

} // namespace QLTEST
