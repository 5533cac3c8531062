#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "tests/support/TestCA.h"

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

std::vector<X509Ptr> Read(const std::string& pem)
{
    std::vector<X509Ptr> certificates;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(cert, &X509_free);
    }
    return certificates;
}

// OpenSSL's verdict on the chain (leaf first) for the host, trusting the root.
int Verify(const std::string& chainPem, const std::string& rootPem, const std::string& host = "localhost")
{
    auto chain = Read(chainPem);
    auto roots = Read(rootPem);
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    for (auto& root : roots) {
        X509_STORE_add_cert(store.get(), root.get());
    }
    auto freeStack = [](STACK_OF(X509) * stack) { sk_X509_free(stack); };
    std::unique_ptr<STACK_OF(X509), decltype(freeStack)> untrusted(sk_X509_new_null(), freeStack);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        sk_X509_push(untrusted.get(), chain[i].get());
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    X509_STORE_CTX_init(ctx.get(), store.get(), chain.front().get(), untrusted.get());
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    X509_verify_cert(ctx.get());
    return X509_STORE_CTX_get_error(ctx.get());
}

TEST(TestCATest, IssuedCertificatesVerifyOnlyAgainstTheirOwnRoot)
{
    QLTEST::TestCA ca;
    const auto server = ca.Issue();
    EXPECT_EQ(Verify(server.chainPem, ca.CertificatePem()), X509_V_OK);
    EXPECT_EQ(Verify(server.chainPem, ca.CertificatePem(), "127.0.0.1"), X509_V_OK);
    EXPECT_EQ(Verify(server.chainPem, ca.CertificatePem(), "other.example"), X509_V_ERR_HOSTNAME_MISMATCH);
    EXPECT_EQ(Verify(server.chainPem, QLTEST::TestCA("Another Root").CertificatePem()),
              X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    EXPECT_EQ(Verify(QLTEST::TestCA::SelfSigned().chainPem, ca.CertificatePem()),
              X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    EXPECT_NE(server.keyPem.find("PRIVATE KEY"), std::string::npos);
}

TEST(TestCATest, DatesAndNamesFollowTheSpec)
{
    QLTEST::TestCA ca;
    QLTEST::CertificateSpec expired;
    expired.notBeforeOffset = -10L * 24 * 3600;
    expired.notAfterOffset = -24L * 3600;
    EXPECT_EQ(Verify(ca.Issue(expired).chainPem, ca.CertificatePem()), X509_V_ERR_CERT_HAS_EXPIRED);
    QLTEST::CertificateSpec future;
    future.notBeforeOffset = 24L * 3600;
    EXPECT_EQ(Verify(ca.Issue(future).chainPem, ca.CertificatePem()), X509_V_ERR_CERT_NOT_YET_VALID);

    QLTEST::CertificateSpec wildcard;
    wildcard.commonName.clear();
    wildcard.altNames = {"*.example.test"};
    const auto issued = ca.Issue(wildcard);
    EXPECT_EQ(Verify(issued.chainPem, ca.CertificatePem(), "a.example.test"), X509_V_OK);
    auto cert = Read(issued.certificatePem);
    char cn[64] = {};
    EXPECT_EQ(X509_NAME_get_text_by_NID(X509_get_subject_name(cert.front().get()), NID_commonName, cn, sizeof cn), -1);
}

TEST(TestCATest, IntermediateChainsToTheRoot)
{
    QLTEST::TestCA root;
    const QLTEST::TestCA intermediate = root.IssueIntermediate("QL Test Intermediate");
    const auto server = intermediate.Issue();
    EXPECT_EQ(Read(server.chainPem).size(), 2u);
    EXPECT_EQ(Verify(server.chainPem, root.CertificatePem()), X509_V_OK);

    const QLTEST::TestCA expired = root.IssueIntermediate("Expired Intermediate", -10L * 24 * 3600, -24L * 3600);
    EXPECT_EQ(Verify(expired.Issue().chainPem, root.CertificatePem()), X509_V_ERR_CERT_HAS_EXPIRED);
}

} // namespace
