// The pre-check against real TLS servers on loopback, directly.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackTlsServer.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TcpEchoServer.h"
#include "tests/support/TcpSinkServer.h"
#include "tests/support/TestCA.h"
#include "tests/support/TrustedList.h"
#include "win-common/messages/StrRes.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/tls/SslCertChecker.h"

namespace {

using QLCOMMON::ProxyInfo;
using QLCOMMON::SslCertChecker;
using QLCOMMON::UrlInfo;
using QLTEST::CertificateSpec;
using QLTEST::IssuedCertificate;
using QLTEST::TestCA;

constexpr long kDay = 24L * 3600;
constexpr auto kShortTimeout = std::chrono::milliseconds(300);

const TestCA& Root()
{
    static const TestCA root("QL Test Root CA");
    return root;
}

UrlInfo ServerUrl(uint16_t port, const std::string& host = "localhost")
{
    return UrlInfo("https://" + host + ":" + std::to_string(port), -1);
}

// The marks that open the report's three blocks: CA list, date, host.
std::wstring Marks(const std::wstring& report)
{
    std::wstring marks;
    size_t at = 0;
    for (int block = 0; block < 3 && at < report.size(); ++block) {
        marks += report[at];
        at = report.find(L"\n\n", at);
        at = at == std::wstring::npos ? report.size() : at + 2;
    }
    return marks;
}

struct Case {
    const char* name;
    IssuedCertificate (*make)();
    int result;
    const wchar_t* marks; // CA list, date, host
};

CertificateSpec CertFor(const std::string& name, long notBefore, long notAfter)
{
    CertificateSpec wanted;
    wanted.commonName = name;
    wanted.altNames = {name};
    wanted.notBeforeOffset = notBefore;
    wanted.notAfterOffset = notAfter;
    return wanted;
}

const Case kCases[] = {
    {"Good", [] { return Root().Issue(); }, 0, L"ooo"},
    {"Expired", [] { return Root().Issue(CertFor("localhost", -30 * kDay, -kDay)); }, 3, L"oxo"},
    {"NotYetValid", [] { return Root().Issue(CertFor("localhost", kDay, 30 * kDay)); }, 3, L"oxo"},
    {"WrongHost", [] { return Root().Issue(CertFor("other.example", -kDay, kDay)); }, 4, L"oox"},
    {"ExpiredWrongHost", [] { return Root().Issue(CertFor("other.example", -30 * kDay, -kDay)); }, 4, L"oxx"},
    {"SelfSigned", [] { return TestCA::SelfSigned(); }, 2, L"xoo"},
    {"UnknownIssuer", [] { return TestCA("Unknown Root").Issue(); }, 2, L"xoo"},
    {"UnknownIssuerWrongHost", [] { return TestCA("Unknown Root").Issue(CertFor("other.example", -kDay, kDay)); }, 2,
     L"xox"},
    {"ExpiredIntermediate", [] { return Root().IssueIntermediate("QL Test Mid CA", -30 * kDay, -kDay).Issue(); }, 3,
     L"oxo"},
    {"CurrentIntermediate", [] { return Root().IssueIntermediate("QL Test Mid CA").Issue(); }, 0, L"ooo"},
    {"NoCommonNameMatchingAltName",
     [] {
         CertificateSpec wanted;
         wanted.commonName = "";
         return Root().Issue(wanted);
     },
     0, L"ooo"},
    {"CommonNameOnly",
     [] {
         CertificateSpec wanted;
         wanted.altNames = {};
         return Root().Issue(wanted);
     },
     0, L"ooo"},
};

class SslCertCheckerCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(SslCertCheckerCaseTest, JudgesTheServerCertificate)
{
    const Case& c = GetParam();
    const IssuedCertificate certificate = c.make();
    QLTEST::LoopbackTlsServer server(certificate.chainPem, certificate.keyPem);
    QLTEST::TrustedList trusted({Root().CertificatePem()});
    const SslCertChecker checker(trusted.Get());

    std::wstring report = L"before:";
    EXPECT_EQ(checker.Check(ProxyInfo{}, ServerUrl(server.Port()), &report), c.result);
    ASSERT_EQ(report.rfind(L"before:", 0), 0u);
    EXPECT_EQ(Marks(report.substr(7)), c.marks);
    // Without a report pointer the verdict is the same.
    EXPECT_EQ(checker.Check(ProxyInfo{}, ServerUrl(server.Port()), nullptr), c.result);
}

INSTANTIATE_TEST_SUITE_P(Certificates, SslCertCheckerCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

class SslCertCheckerTest : public ::testing::Test {
protected:
    QLTEST::TrustedList m_trusted{{Root().CertificatePem()}};
    SslCertChecker m_checker{m_trusted.Get()};
};

TEST_F(SslCertCheckerTest, ReportOfAGoodCertificateInBothLanguages)
{
    const IssuedCertificate certificate = Root().Issue();
    QLTEST::LoopbackTlsServer server(certificate.chainPem, certificate.keyPem);
    QLTEST::LogCapture log;

    std::wstring report;
    ASSERT_EQ(m_checker.Check(ProxyInfo{}, ServerUrl(server.Port()), &report), 0);
    const std::wstring port = std::to_wstring(server.Port());
    const size_t fingerprint = report.find(L"\nFingerprint:");
    const size_t date = report.find(L"Date:");
    ASSERT_NE(fingerprint, std::wstring::npos);
    ASSERT_NE(date, std::wstring::npos);
    EXPECT_EQ(report.substr(0, fingerprint),
              L"o  The security certificate was issued by a trusted certificate authority.\nCN:QL Test Root CA");
    EXPECT_EQ(report.substr(fingerprint + 13, 40).find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
    EXPECT_EQ(report.substr(fingerprint + 53, date - fingerprint - 53),
              L"\n\no  The security certificate date is valid.\n");
    EXPECT_EQ(report.substr(date + 5 + 19, 3), L" - ");
    EXPECT_EQ(report.substr(date + 5 + 19 + 3 + 19),
              L"\n\no The security certificate has a valid name matching the name of the Server.\n"
              L" CN:https://localhost:" +
                  port + L"\n");
    EXPECT_EQ(log.LinesWith({"check ssl cert:check ca list = 1, check host = 1, check date = 1"}).size(), 1u);

    const uint16_t language = QLCOMMON::StrRes::s_uiLanguage;
    QLCOMMON::StrRes::s_uiLanguage = 1;
    std::wstring japanese;
    EXPECT_EQ(m_checker.Check(ProxyInfo{}, ServerUrl(server.Port()), &japanese), 0);
    QLCOMMON::StrRes::s_uiLanguage = language;
    EXPECT_EQ(japanese.rfind(L"○  証明書は、信頼された認証機関から発行されています。\nCN:QL Test Root CA\n", 0), 0u);
    EXPECT_NE(japanese.find(L"\n\n○ 証明書のサーバ名は有効です。\n CN:https://localhost:" + port + L"\n"),
              std::wstring::npos);
}

TEST_F(SslCertCheckerTest, TheBuiltInListDoesNotTrustATestAuthority)
{
    const IssuedCertificate certificate = Root().Issue();
    QLTEST::LoopbackTlsServer server(certificate.chainPem, certificate.keyPem);
    std::wstring report;
    EXPECT_EQ(SslCertChecker().Check(ProxyInfo{}, ServerUrl(server.Port()), &report), 2);
    EXPECT_EQ(Marks(report), L"xoo");
}

TEST_F(SslCertCheckerTest, AServerThatAcceptsAndNeverAnswersTimesOut)
{
    QLTEST::TcpSinkServer silent;
    QLTEST::LogCapture log;
    const SslCertChecker impatient(m_trusted.Get(), kShortTimeout);
    std::wstring report;
    EXPECT_EQ(impatient.Check(ProxyInfo{}, ServerUrl(silent.Port()), &report), 9);
    EXPECT_TRUE(report.empty());
    EXPECT_EQ(log.LinesWith({"level:WARNING", "check ssl cert failed -> ssl connect.", "thread"}).size(), 1u);
}

TEST_F(SslCertCheckerTest, AServerThatDoesNotSpeakTlsFailsTheHandshake)
{
    QLTEST::TcpEchoServer echo; // answers the client's own hello back
    EXPECT_EQ(m_checker.Check(ProxyInfo{}, ServerUrl(echo.Port()), nullptr), 1);
}

TEST_F(SslCertCheckerTest, ConnectionFailuresGiveTheirResults)
{
    QLTEST::RefusingPort refusing;
    QLTEST::LogCapture log;
    std::wstring report;
    EXPECT_EQ(m_checker.Check(ProxyInfo{}, ServerUrl(refusing.Port()), &report), 5);
    EXPECT_EQ(log.LinesWith({"level:WARNING", "connect() failure.", "WSAGetLastError : 10061"}).size() >= 1, true);
    // A 64-character label is refused by the resolver itself, without a query.
    const std::string unresolvable = std::string(64, 'a') + ".test";
    EXPECT_EQ(m_checker.Check(ProxyInfo{}, ServerUrl(443, unresolvable), &report), 7);
    EXPECT_EQ(log.LinesWith({"check ssl cert failed -> connect server."}).size(), 2u);
    EXPECT_TRUE(report.empty());
}

TEST_F(SslCertCheckerTest, ChecksOnSeveralThreadsKeepTheirOwnVerdicts)
{
    const IssuedCertificate good = Root().Issue();
    const IssuedCertificate selfSigned = TestCA::SelfSigned();
    QLTEST::LoopbackTlsServer goodServer(good.chainPem, good.keyPem);
    QLTEST::LoopbackTlsServer badServer(selfSigned.chainPem, selfSigned.keyPem);
    auto run = [this](uint16_t port) {
        std::vector<int> results;
        results.reserve(5);
        for (int i = 0; i < 5; ++i) {
            results.push_back(m_checker.Check(ProxyInfo{}, ServerUrl(port), nullptr));
        }
        return results;
    };
    auto goodResults = std::async(std::launch::async, run, goodServer.Port());
    auto badResults = std::async(std::launch::async, run, badServer.Port());
    EXPECT_EQ(goodResults.get(), std::vector<int>(5, 0));
    EXPECT_EQ(badResults.get(), std::vector<int>(5, 2));
}

} // namespace
