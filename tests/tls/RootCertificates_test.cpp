#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "win-common/tls/RootCertificates.h"

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

std::vector<X509Ptr> ReadCertificates(const std::string& text)
{
    std::vector<X509Ptr> certificates;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  &BIO_free);
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(cert, &X509_free);
    }
    return certificates;
}

std::string OneLine(const X509_NAME* name)
{
    char buffer[1024];
    return X509_NAME_oneline(name, buffer, sizeof buffer);
}

bool IsSelfSignedRoot(X509* cert)
{
    return X509_check_issued(cert, cert) == X509_V_OK && X509_check_ca(cert) > 0;
}

TEST(RootCertificatesTest, GatewayTextHoldsCommentedPublicRoots)
{
    const std::string text = QLCOMMON::RootCertificates::GatewayPem();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.rfind("# Operating CA: DigiCert\n", 0), 0u);

    const auto certificates = ReadCertificates(text);
    std::size_t blocks = 0;
    for (std::size_t at = text.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
         at = text.find("-----BEGIN CERTIFICATE-----", at + 1)) {
        ++blocks;
        // Right before each block: the comment lines, the last being the SHA-256 fingerprint.
        const std::size_t lineStart = text.rfind('\n', at - 2) + 1;
        EXPECT_EQ(text.compare(lineStart, 22, "# SHA256 Fingerprint: "), 0);
    }
    EXPECT_EQ(certificates.size(), blocks);
    EXPECT_GE(certificates.size(), 30u);
    for (const auto& cert : certificates) {
        EXPECT_TRUE(IsSelfSignedRoot(cert.get())) << OneLine(X509_get_subject_name(cert.get()));
    }
    for (const char* label :
         {"\"DigiCert Global Root G2\"", "\"GTS Root R1\"", "\"USERTrust RSA Certification Authority\""}) {
        EXPECT_NE(text.find(std::string("# Label: ") + label), std::string::npos) << label;
    }
}

TEST(RootCertificatesTest, TrustedListHoldsOneNamedRootPerTextAndEndsWithEmptyText)
{
    const char* const* list = QLCOMMON::RootCertificates::TrustedList();
    std::size_t count = 0;
    for (; list[count][0] != '\0'; ++count) {
        const std::string text = list[count];
        SCOPED_TRACE(text.substr(0, 120));
        EXPECT_EQ(text.front() == '\n', count > 0);
        const std::size_t subjectAt = text.find("subject=/");
        const std::size_t issuerAt = text.find("\nissuer=/");
        ASSERT_NE(subjectAt, std::string::npos);
        ASSERT_NE(issuerAt, std::string::npos);

        const auto certificates = ReadCertificates(text);
        ASSERT_EQ(certificates.size(), 1u);
        X509* cert = certificates.front().get();
        EXPECT_TRUE(IsSelfSignedRoot(cert));
        const std::string subjectLine = text.substr(subjectAt + 8, text.find('\n', subjectAt) - subjectAt - 8);
        EXPECT_EQ(subjectLine, OneLine(X509_get_subject_name(cert)));
    }
    EXPECT_GE(count, 100u);
}

TEST(RootCertificatesTest, GatewayRootsAreAlsoInTheTrustedList)
{
    std::set<std::string> trusted;
    for (const char* const* text = QLCOMMON::RootCertificates::TrustedList(); **text != '\0'; ++text) {
        for (const auto& cert : ReadCertificates(*text)) {
            trusted.insert(OneLine(X509_get_subject_name(cert.get())));
        }
    }
    for (const auto& cert : ReadCertificates(QLCOMMON::RootCertificates::GatewayPem())) {
        EXPECT_EQ(trusted.count(OneLine(X509_get_subject_name(cert.get()))), 1u);
    }
}

} // namespace
