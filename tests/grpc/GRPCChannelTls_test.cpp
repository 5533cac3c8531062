#include <gtest/gtest.h>

#include "tests/grpc/GatewayFixture.h"
#include "tests/support/TestCA.h"
#include "win-common/grpc/GRPCError.h"

namespace {

using QLCOMMON::GRPCError;

// The first read of a base connection through a factory that trusts the given roots.
int32_t FirstRead(QLTEST::LoopbackGateway& gateway, const std::string& roots)
{
    QLCOMMON::GRPCRequestFactory factory(roots);
    auto request = factory.CreateBaseConnectionAgent(gateway.Uri(), QLCOMMON::ProxyInfo(), "tls-token", "base-1", "pc",
                                                     "group", "alice");
    return RefusedRead(gateway, *request);
}

// A TLS gateway with a certificate of the test CA for localhost.
class TlsGatewayTest : public ::testing::Test {
protected:
    QLTEST::TestCA m_ca;
    QLTEST::LoopbackGateway m_gateway{m_ca.Issue()};
};

TEST_F(TlsGatewayTest, CallsGoThroughWhenTheRootIsTrusted)
{
    ASSERT_EQ(m_gateway.Uri().rfind("https://localhost:", 0), 0u);
    QLCOMMON::GRPCRequestFactory factory(m_ca.CertificatePem());
    auto request = factory.CreateBaseConnectionAgent(m_gateway.Uri(), QLCOMMON::ProxyInfo(), "tls-token", "base-1",
                                                     "pc", "group", "alice");
    auto call = RoundTrip(m_gateway, *request, "over-tls");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->MetadataValues("authorization"), std::vector<std::string>{"tls-token"});
    request->Write();
    EXPECT_TRUE(call->WaitForMessages(1));
}

TEST_F(TlsGatewayTest, UnknownAuthorityIsRefusedBeforeAnyCall)
{
    QLTEST::TestCA unknown("Unknown Root CA");
    EXPECT_EQ(FirstRead(m_gateway, unknown.CertificatePem()), GRPCError::kUnavailable);
    // The built-in public roots do not vouch for the test CA either.
    EXPECT_EQ(FirstRead(m_gateway, QLCOMMON::RootCertificates::GatewayPem()), GRPCError::kUnavailable);
    EXPECT_TRUE(m_gateway.Calls().empty());
}

TEST(TlsGatewayHostTest, CertificateForAnotherNameIsRefused)
{
    QLTEST::TestCA ca;
    QLTEST::CertificateSpec otherName;
    otherName.commonName = "gateway.example";
    otherName.altNames = {"gateway.example"};
    QLTEST::LoopbackGateway gateway(ca.Issue(otherName));
    EXPECT_EQ(FirstRead(gateway, ca.CertificatePem()), GRPCError::kUnavailable);
    EXPECT_TRUE(gateway.Calls().empty());
}

} // namespace
