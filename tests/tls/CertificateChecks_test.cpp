// The judgements about one certificate: names, dates and the trusted list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "tests/support/LoopbackTlsServer.h"
#include "tests/support/TestCA.h"
#include "tests/support/TrustedList.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/tls/RootCertificates.h"
#include "win-common/tls/SslCertChecker.h"

namespace {

using QLCOMMON::SslCertChecker;
using QLCOMMON::UrlInfo;
using QLTEST::CertificateSpec;
using QLTEST::TestCA;

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

X509Ptr Load(const std::string& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
}

const TestCA& Root()
{
    static const TestCA root("QL Test Root CA");
    return root;
}

CertificateSpec Names(const std::string& commonName, std::vector<std::string> altNames)
{
    CertificateSpec wanted;
    wanted.commonName = commonName;
    wanted.altNames = std::move(altNames);
    return wanted;
}

int HostVerdict(const CertificateSpec& wanted, const std::string& host, const TestCA& issuer = Root())
{
    const X509Ptr certificate = Load(issuer.Issue(wanted).certificatePem);
    return SslCertChecker::CheckHost(certificate.get(), UrlInfo("https://" + host, -1), nullptr);
}

TEST(MatchHostNameTest, WildcardStandsOnlyForTheEndOfTheFirstLabel)
{
    struct {
        const char* pattern;
        const char* host;
        int result;
    } const cases[] = {
        {"Example.COM", "example.com", 0},
        {"example.com", "example.org", 1},
        {"*.b.c", "a.b.c", 0},
        {"*.b.c", "A.B.C", 0},
        {"*.b.c", "b.c", 1},
        {"*.b.c", "x.a.b.c", 1},
        {"*.b.c", "a.b.cd", 1},
        {"ab*.c.d", "abx.c.d", 0},
        {"ab*.c.d", "ab.c.d", 0},
        {"ab*.c.d", "a.c.d", 1},
        {"a*b.c.d", "axb.c.d", 1},
        {"a*b.c.d", "a*b.c.d", 0},
        {"*.c", "x.c", 0},
        {"*.c", "y.z.c", 1},
        {"a.*.c", "a.b.c", 1},
        {"*", "localhost", 1},
        {"*.b.c", "", 1},
        {"*.b.c", "abc", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SslCertChecker::MatchHostName(c.pattern, c.host), c.result) << c.pattern << " / " << c.host;
    }
}

TEST(MatchHostNameTest, ANameHoldingANulNeverMatches)
{
    const std::string forged("localhost\0.evil.test", 20);
    EXPECT_EQ(SslCertChecker::MatchHostName(forged, "localhost"), 1);
    EXPECT_EQ(SslCertChecker::MatchHostName(forged, forged), 1);
    EXPECT_EQ(SslCertChecker::MatchHostName(std::string("*\0.b.c", 6), "a.b.c"), 1);
}

TEST(CheckHostTest, AlternativeNamesAndCommonNameAreBothConsulted)
{
    EXPECT_EQ(HostVerdict(Names("", {"localhost"}), "localhost"), 0);
    EXPECT_EQ(HostVerdict(Names("localhost", {}), "localhost"), 0);
    EXPECT_EQ(HostVerdict(Names("localhost", {"other.example"}), "localhost"), 0);
    EXPECT_EQ(HostVerdict(Names("other.example", {"www.example.test", "*.example.test"}), "a.example.test"), 0);
    EXPECT_EQ(HostVerdict(Names("other.example", {"other.example"}), "localhost"), 1);
    // Address entries are not compared; only DNS names and the common name are.
    EXPECT_EQ(HostVerdict(Names("other.example", {"127.0.0.1"}), "127.0.0.1"), 1);
    EXPECT_EQ(HostVerdict(Names("127.0.0.1", {"127.0.0.1"}), "127.0.0.1"), 0);
}

TEST(CheckHostTest, ANameWithAHiddenNulDoesNotMatchWhatPrecedesIt)
{
    const std::string forged("localhost\0.evil.test", 20);
    EXPECT_EQ(HostVerdict(Names("", {forged}), "localhost"), 1);
    EXPECT_EQ(HostVerdict(Names(forged, {}), "localhost"), 1);
    EXPECT_EQ(HostVerdict(Names("", {forged, "localhost"}), "localhost"), 0);
}

TEST(CheckHostTest, LinesNameTheIssuerAndTheSha1Fingerprint)
{
    const X509Ptr certificate = Load(Root().Issue().certificatePem);
    unsigned char* der = nullptr;
    const int size = i2d_X509(certificate.get(), &der);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    ASSERT_EQ(EVP_Digest(der, static_cast<size_t>(size), digest, &digestSize, EVP_sha1(), nullptr), 1);
    OPENSSL_free(der);
    std::wstring fingerprint;
    for (unsigned int i = 0; i < digestSize; ++i) {
        wchar_t hex[3];
        swprintf(hex, 3, L"%02x", digest[i]);
        fingerprint += hex;
    }

    std::wstring lines = L"replaced";
    EXPECT_EQ(SslCertChecker::CheckHost(certificate.get(), UrlInfo("https://localhost", -1), &lines), 0);
    EXPECT_EQ(lines, L"CN:QL Test Root CA\nFingerprint:" + fingerprint);
    EXPECT_EQ(SslCertChecker::NameToString(X509_get_issuer_name(certificate.get())), "O=QL Test, CN=QL Test Root CA");
}

TEST(CheckHostTest, AnIssuerWithoutCommonNameGivesNoLinesButKeepsTheVerdict)
{
    const TestCA nameless("");
    const X509Ptr certificate = Load(nameless.Issue().certificatePem);
    std::wstring lines;
    EXPECT_EQ(SslCertChecker::CheckHost(certificate.get(), UrlInfo("https://localhost", -1), &lines), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(SslCertChecker::CheckHost(certificate.get(), UrlInfo("https://other.example", -1), &lines), 1);
}

class CheckDateTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_zone) {
            setenv("TZ", m_zone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    void SetZone(const char* zone)
    {
        if (const char* current = getenv("TZ")) {
            m_zone = current;
        }
        setenv("TZ", zone, 1);
        tzset();
    }

    static X509Ptr Dated(const char* notBefore, const char* notAfter)
    {
        X509Ptr certificate(X509_new(), &X509_free);
        EXPECT_EQ(ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate.get()), notBefore), 1);
        EXPECT_EQ(ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate.get()), notAfter), 1);
        return certificate;
    }

private:
    std::optional<std::string> m_zone;
};

TEST_F(CheckDateTest, ShowsThePeriodInLocalTime)
{
    SetZone("JST-9");
    const X509Ptr certificate = Dated("20240101000000Z", "20991231150000Z");
    QLCOMMON::CertVerdict verdict;
    std::wstring line = L"replaced";
    SslCertChecker::CheckDate(certificate.get(), verdict, &line);
    EXPECT_FALSE(verdict.dateError);
    EXPECT_EQ(line, L"Date:2024-01-01 09:00:00 - 2100-01-01 00:00:00");
}

TEST_F(CheckDateTest, OutsideThePeriodSetsTheDateFlag)
{
    for (const auto& period :
         {std::pair{"20200101000000Z", "20210101000000Z"}, std::pair{"20990101000000Z", "20991231000000Z"}}) {
        QLCOMMON::CertVerdict verdict;
        SslCertChecker::CheckDate(Dated(period.first, period.second).get(), verdict, nullptr);
        EXPECT_TRUE(verdict.dateError) << period.first;
    }
    // The flag is only ever set, never cleared.
    QLCOMMON::CertVerdict verdict;
    verdict.dateError = true;
    SslCertChecker::CheckDate(Dated("20200101000000Z", "20991231000000Z").get(), verdict, nullptr);
    EXPECT_TRUE(verdict.dateError);
}

TEST(TrustedListTest, EveryCertificateOfATextIsAddedAndAnUnreadableTextNone)
{
    const StorePtr store(X509_STORE_new(), &X509_STORE_free);
    const std::string two = Root().CertificatePem() + "\n" + TestCA("Second Root").CertificatePem();
    EXPECT_EQ(SslCertChecker::X509_load_cert_crl_file_mod(store.get(), two.c_str()), 2);

    ERR_clear_error();
    EXPECT_EQ(SslCertChecker::X509_load_cert_crl_file_mod(store.get(), "subject=/CN=nothing here\n"), 0);
    EXPECT_EQ(ERR_GET_LIB(ERR_peek_last_error()), ERR_LIB_X509);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), ERR_R_PEM_LIB);
    ERR_clear_error();
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 2);
}

TEST(TrustedListTest, EveryBuiltInTextLoads)
{
    const StorePtr store(X509_STORE_new(), &X509_STORE_free);
    int texts = 0;
    int added = 0;
    for (const char* const* text = QLCOMMON::RootCertificates::TrustedList(); **text != '\0'; ++text, ++texts) {
        added += SslCertChecker::X509_load_cert_crl_file_mod(store.get(), *text);
    }
    EXPECT_GT(texts, 100);
    EXPECT_EQ(added, texts);
}

TEST(TrustedListTest, AnUnreadableTextIsSkippedAndTheRestStillTrusted)
{
    const QLTEST::IssuedCertificate certificate = Root().Issue();
    QLTEST::LoopbackTlsServer server(certificate.chainPem, certificate.keyPem);
    QLTEST::TrustedList trusted(
        {"-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n", Root().CertificatePem()});
    const UrlInfo url("https://localhost:" + std::to_string(server.Port()), -1);
    EXPECT_EQ(SslCertChecker(trusted.Get()).Check(QLCOMMON::ProxyInfo{}, url, nullptr), 0);
}

} // namespace
