#include <gtest/gtest.h>

#include <future>

#include "GatewayFixture.h"
#include "grpc/GRPCError.h"
#include "quillora.pb.h"
#include "support/TestCA.h"

namespace {

using QLCOMMON::GRPCError;

// Starts a base connection through a factory that trusts the given roots and
// returns the "#000-003" value of its first read. Should the call reach the
// gateway after all, the gateway ends it (ABORTED, -93) so the test cannot hang.
int32_t FirstRead(QLTEST::LoopbackGateway& gateway, const std::string& roots)
{
    QLCOMMON::GRPCRequestFactory factory(roots);
    auto request = factory.CreateBaseConnectionAgent(gateway.Uri(), QLCOMMON::ProxyInfo(), "tls-token", "base-1",
                                                     "pc", "group", "alice");
    request->Start();
    auto read = std::async(std::launch::async, [&] {
        try {
            request->Read(nullptr);
            return 0;
        } catch (const QLCOMMON::Exception& e) {
            return e.GetValue();
        }
    });
    while (read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (auto call = gateway.WaitForCall(QLTEST::LoopbackGateway::kBaseConnection, std::chrono::milliseconds(0))) {
            call->Finish(grpc::Status(grpc::StatusCode::ABORTED, "should not have arrived"));
        }
    }
    return read.get();
}

// A TLS gateway with a certificate of the test CA for localhost.
class TlsGatewayTest : public ::testing::Test {
protected:
    QLTEST::TestCA ca;
    QLTEST::LoopbackGateway gateway{ca.Issue()};
};

TEST_F(TlsGatewayTest, CallsGoThroughWhenTheRootIsTrusted)
{
    ASSERT_EQ(gateway.Uri().rfind("https://localhost:", 0), 0u);
    QLCOMMON::GRPCRequestFactory factory(ca.CertificatePem());
    auto request = factory.CreateBaseConnectionAgent(gateway.Uri(), QLCOMMON::ProxyInfo(), "tls-token", "base-1",
                                                     "pc", "group", "alice");
    request->Start();
    auto call = gateway.WaitForCall(QLTEST::LoopbackGateway::kBaseConnection);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->MetadataValues("authorization"), std::vector<std::string>{"tls-token"});
    ql::AgentBaseConnectionResponse response;
    response.set_remoteconnectionsessionid("over-tls");
    call->Send(response);
    QLCOMMON::BaseConnectionRequest record;
    request->Read(&record);
    EXPECT_EQ(std::get<QLCOMMON::StartRemoteRequest>(record).remote_connection_session_id, "over-tls");
    request->Write();
    EXPECT_TRUE(call->WaitForMessages(1));
}

TEST_F(TlsGatewayTest, UnknownAuthorityIsRefusedBeforeAnyCall)
{
    QLTEST::TestCA unknown("Unknown Root CA");
    EXPECT_EQ(FirstRead(gateway, unknown.CertificatePem()), GRPCError::kUnavailable);
    // The built-in public roots do not vouch for the test CA either.
    EXPECT_EQ(FirstRead(gateway, QLCOMMON::RootCertificates::GatewayPem()), GRPCError::kUnavailable);
    EXPECT_TRUE(gateway.Calls().empty());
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
