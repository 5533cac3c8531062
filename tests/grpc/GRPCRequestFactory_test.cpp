#include <gtest/gtest.h>

#include "tests/grpc/GatewayFixture.h"
#include "tests/support/LogCapture.h"

namespace {

class RequestFactoryTest : public GatewayFixture {};

TEST_F(RequestFactoryTest, RemoteConnectionBeforeAnyBaseConnectionFails)
{
    EXPECT_EQ(CodeOf([&] { m_factory.CreateRemoteConnectionAgent(m_noProxy, kCookie, "base-1", "remote-1", "alice"); }),
              QLCOMMON::RC_017_001);
}

TEST_F(RequestFactoryTest, FailedBaseConnectionKeepsThePreviousLogin)
{
    CreateBase("token-first");
    // A value gRPC could not carry (it would abort the process) fails the set-up.
    EXPECT_EQ(CodeOf([&] { CreateBase("token\nsecond"); }), QLCOMMON::RC_017_001);
    EXPECT_EQ(
        CodeOf([&] { m_factory.CreateBaseConnectionAgent("", m_noProxy, "token-third", "base-1", "n", "g", "a"); }),
        QLCOMMON::RC_017_001);

    auto remote = m_factory.CreateRemoteConnectionAgent(m_noProxy, kCookie, "base-1", "remote-1", "alice");
    remote->Start();
    auto call = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kRemoteConnection);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->MetadataValues("authorization"), std::vector<std::string>{"token-first"});
}

TEST_F(RequestFactoryTest, NonPrintableMetadataFailsEveryKindOfRequest)
{
    const std::string bad[] = {"line\nbreak", "tab\there", std::string("nul\0", 4), "caf\xc3\xa9", "del\x7f"};
    CreateBase();
    for (const std::string& value : bad) {
        SCOPED_TRACE(value);
        EXPECT_EQ(CodeOf([&] {
                      m_factory.CreateBaseConnectionAgent(m_gateway.Uri(), m_noProxy, kToken, "b", value, "g", "a");
                  }),
                  QLCOMMON::RC_017_001);
        EXPECT_EQ(CodeOf([&] { m_factory.CreateRemoteConnectionAgent(m_noProxy, value, "b", "r", "a"); }),
                  QLCOMMON::RC_017_001);
    }
    auto remote = m_factory.CreateRemoteConnectionAgent(m_noProxy, kCookie, "b", "r", "a");
    EXPECT_EQ(CodeOf([&] {
                  m_factory.CreateRTTMeasure(remote, {"b", "r", kCookie, "a"}, {"e", bad[0], "t", "o", "v"});
              }),
              QLCOMMON::RC_000_001);
    EXPECT_EQ(CodeOf([&] { m_factory.CreateRTTReceiver(remote, {"b", "r", kCookie, bad[3]}); }), QLCOMMON::RC_000_001);
    EXPECT_TRUE(m_gateway.Calls().empty());
}

TEST_F(RequestFactoryTest, LogLinesNameTheSessionButNeverTheToken)
{
    QLTEST::LogCapture log;
    const std::string token = "secret-token-value";
    CreateBase(token);
    auto remote = m_factory.CreateRemoteConnectionAgent(m_noProxy, kCookie, "base-1", "remote-1", "alice");
    m_factory.CreateRTTMeasure(remote, Session(), {"standard", "1.0", "desktop", "Linux", "12"});
    m_factory.CreateRTTReceiver(remote, Session());
    EXPECT_EQ(
        log.LinesWith({"create grpc request base-connection for ql-agent,base_connection_session_id = base-1"}).size(),
        1u);
    EXPECT_EQ(
        log.LinesWith({"create grpc request remote-connection for ql-agent", ",remote_connection_session_id = remote-1",
                       ",sticky_session = AWSALB=cookie-1", ",account_name = alice"})
            .size(),
        1u);
    EXPECT_EQ(log.LinesWith({"create grpc request rtt-measure", ",os_version = 12"}).size(), 1u);
    EXPECT_EQ(log.LinesWith({"create grpc request rtt-receiver", ",account_name = alice@example.com"}).size(), 1u);
    EXPECT_TRUE(log.LinesWith({token}).empty());
}

} // namespace
