#include <gtest/gtest.h>

#include <google/protobuf/empty.pb.h>

#include <thread>

#include "proto/quillora.pb.h"
#include "tests/grpc/GatewayFixture.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCRequestRTTMeasure.h"
#include "win-common/grpc/GRPCRequestRTTReceiver.h"

namespace {

using QLCOMMON::GRPCError;

class RTTTest : public GatewayFixture {
protected:
    static QLCOMMON::AgentAppInfo App() { return {"standard", "1.0.0.0", "desktop", "Linux", "Debian 12"}; }

    std::shared_ptr<QLCOMMON::IGRPCRequestRTTMeasure> StartMeasure()
    {
        m_remote = StartRemote();
        auto measure = m_factory.CreateRTTMeasure(m_remote, Session(), App());
        measure->Start();
        m_call = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kRTT);
        EXPECT_NE(m_call, nullptr);
        return measure;
    }

    std::shared_ptr<QLCOMMON::IGRPCRequestRTTReceiver> StartReceiver()
    {
        m_remote = StartRemote();
        auto receiver = m_factory.CreateRTTReceiver(m_remote, Session());
        receiver->Start();
        m_call = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kCommunicationStatus);
        EXPECT_NE(m_call, nullptr);
        return receiver;
    }

    static ql::RTTMeasure Ping(const std::string& sequenceId)
    {
        ql::RTTMeasure ping;
        ping.set_sequenceid(sequenceId);
        return ping;
    }

    std::shared_ptr<QLCOMMON::IGRPCRequestRemoteConnection> m_remote;
    std::shared_ptr<QLTEST::GatewayCall> m_call;
};

TEST_F(RTTTest, MeasureCallCarriesSessionAndAgentMetadata)
{
    auto measure = StartMeasure();
    const std::pair<const char*, const char*> expected[] = {
        {"authorization", "token-1"},
        {"account_name", "alice@example.com"},
        {"base_connection_session_id", "base-1"},
        {"remote_connection_session_id", "remote-1"},
        {"cookie", "AWSALB=cookie-1"},
        {"app_edition", "standard"},
        {"app_version", "1.0.0.0"},
        {"app_type", "desktop"},
        {"os_type", "Linux"},
        {"os_version", "Debian 12"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(m_call->MetadataValues(key), std::vector<std::string>{value}) << key;
    }
}

TEST_F(RTTTest, PingIsEchoedWithTheAgentsStatus)
{
    auto measure = StartMeasure();
    m_call->Send(Ping("seq-42"));
    QLCOMMON::RTTMeasureRecord answer;
    answer.sequence_id = measure->Read();
    EXPECT_EQ(answer.sequence_id, "seq-42");
    answer.client = {12.5f, 40.25f, -61.0f, 86400, 2500};
    measure->Write(answer);

    ASSERT_TRUE(m_call->WaitForMessages(1));
    const auto echoed = m_call->Message<ql::RTTMeasure>(0);
    EXPECT_EQ(echoed.sequenceid(), "seq-42");
    EXPECT_FLOAT_EQ(echoed.clientstatus().cpu(), 12.5f);
    EXPECT_FLOAT_EQ(echoed.clientstatus().memory(), 40.25f);
    EXPECT_FLOAT_EQ(echoed.clientstatus().signalstrength(), -61.0f);
    EXPECT_EQ(echoed.clientstatus().uptime(), 86400u);
    EXPECT_EQ(echoed.clientstatus().avgbitratekbps(), 2500u);
}

TEST_F(RTTTest, PingOrAnswerWithoutSequenceIdFails)
{
    auto measure = StartMeasure();
    m_call->Send(Ping(""));
    EXPECT_EQ(FailureOf([&] { measure->Read(); }), GRPCError::kMissingKey);
    EXPECT_EQ(FailureOf([&] { measure->Write(QLCOMMON::RTTMeasureRecord()); }), GRPCError::kNoSequenceId);
    // Nothing went out for the bad answer: the next good one is the first message.
    QLCOMMON::RTTMeasureRecord answer;
    answer.sequence_id = "after";
    measure->Write(answer);
    ASSERT_TRUE(m_call->WaitForMessages(1));
    EXPECT_EQ(m_call->Message<ql::RTTMeasure>(0).sequenceid(), "after");
}

TEST_F(RTTTest, StatusReportsAreReadUntilTheCallEnds)
{
    auto receiver = StartReceiver();
    EXPECT_EQ(m_call->MessageCount(), 1u); // the one empty request
    EXPECT_TRUE(m_call->MessageBytes(0).empty());
    EXPECT_EQ(m_call->MetadataValues("cookie"), std::vector<std::string>{"AWSALB=cookie-1"});
    EXPECT_FALSE(m_call->Metadata("app_version"));

    ql::RTTStatus full;
    full.set_status("clientType=ql-viewer");
    auto* gatewayStatus = full.mutable_gatewaystatus();
    gatewayStatus->set_cpu(1.5f);
    gatewayStatus->set_memory(2.5f);
    gatewayStatus->set_bandwidth(3.5f);
    gatewayStatus->set_remoteconnections(4);
    gatewayStatus->set_viewertoagentdelay(5);
    gatewayStatus->set_agenttoviewerdelay(6);
    auto* client = full.mutable_clientstatus();
    client->set_cpu(7.5f);
    client->set_memory(8.5f);
    client->set_signalstrength(-9.5f);
    client->set_uptime(10);
    client->set_avgbitratekbps(11);
    m_call->Send(full);
    ql::RTTStatus bare;
    bare.set_status("clientType=ql-agent");
    m_call->Send(bare);
    m_call->Finish(grpc::Status::OK);

    const QLCOMMON::RTTStatusRecord first = receiver->Read();
    EXPECT_EQ(first.status, "clientType=ql-viewer");
    EXPECT_FLOAT_EQ(first.gateway.cpu, 1.5f);
    EXPECT_FLOAT_EQ(first.gateway.memory, 2.5f);
    EXPECT_FLOAT_EQ(first.gateway.band_width, 3.5f);
    EXPECT_EQ(first.gateway.remote_connections, 4);
    EXPECT_EQ(first.gateway.viewer_to_agent_delay, 5u);
    EXPECT_EQ(first.gateway.agent_to_viewer_delay, 6u);
    EXPECT_FLOAT_EQ(first.client.cpu, 7.5f);
    EXPECT_FLOAT_EQ(first.client.memory, 8.5f);
    EXPECT_FLOAT_EQ(first.client.signal_strength, -9.5f);
    EXPECT_EQ(first.client.up_time, 10u);
    EXPECT_EQ(first.client.avg_bitrate_kbps, 0u); // not taken from a status report

    const QLCOMMON::RTTStatusRecord second = receiver->Read();
    EXPECT_EQ(second.status, "clientType=ql-agent");
    EXPECT_EQ(second.gateway.remote_connections, 0);
    EXPECT_FLOAT_EQ(second.client.cpu, 0.0f);

    EXPECT_EQ(FailureOf([&] { receiver->Read(); }), GRPCError::kFailed); // ended with OK
}

TEST_F(RTTTest, StatusWithoutTextFails)
{
    auto receiver = StartReceiver();
    m_call->Send(ql::RTTStatus());
    EXPECT_EQ(FailureOf([&] { receiver->Read(); }), GRPCError::kMissingKey);
}

TEST_F(RTTTest, StopEndsBlockedReadsOfBothCalls)
{
    auto measure = StartMeasure();
    auto receiver = m_factory.CreateRTTReceiver(m_remote, Session());
    receiver->Start();
    int32_t measureValue = 0;
    int32_t receiverValue = 0;
    std::thread pong([&] { measureValue = FailureOf([&] { measure->Read(); }); });
    std::thread status([&] { receiverValue = FailureOf([&] { receiver->Read(); }); });
    measure->Stop();
    receiver->Stop();
    pong.join();
    status.join();
    EXPECT_EQ(measureValue, GRPCError::kCancelled);
    EXPECT_EQ(receiverValue, GRPCError::kCancelled);
}

TEST_F(RTTTest, RequestsShareTheRemoteConnectionsChannel)
{
    auto measure = StartMeasure();
    m_remote.reset(); // the relay request goes; its channel stays for the RTT calls
    m_call->Send(Ping("still-here"));
    EXPECT_EQ(measure->Read(), "still-here");
}

TEST_F(RTTTest, FactoryRefusesAMissingOrForeignRemoteConnection)
{
    class Foreign final : public QLCOMMON::IGRPCRequestRemoteConnection {
    public:
        void Start() override {}
        void Stop() override {}
        bool Write(const void*, std::size_t) override { return true; }
        std::size_t Read() override { return 0; }
        bool GetData(void*, std::size_t) override { return false; }
    };
    CreateBase();
    for (const auto& candidate :
         {std::shared_ptr<QLCOMMON::IGRPCRequestRemoteConnection>(),
          std::shared_ptr<QLCOMMON::IGRPCRequestRemoteConnection>(std::make_shared<Foreign>())}) {
        EXPECT_EQ(CodeOf([&] { m_factory.CreateRTTMeasure(candidate, Session(), App()); }), QLCOMMON::RC_000_011);
        EXPECT_EQ(CodeOf([&] { m_factory.CreateRTTReceiver(candidate, Session()); }), QLCOMMON::RC_000_011);
    }
}

TEST_F(RTTTest, AnyEmptyTextFailsTheSetUp)
{
    m_remote = StartRemote();
    QLCOMMON::AgentAppInfo noOsVersion = App();
    noOsVersion.os_version.clear();
    EXPECT_EQ(CodeOf([&] { m_factory.CreateRTTMeasure(m_remote, Session(), noOsVersion); }), QLCOMMON::RC_000_001);
    QLCOMMON::RemoteSessionInfo noCookie = Session();
    noCookie.sticky_session.clear();
    EXPECT_EQ(CodeOf([&] { m_factory.CreateRTTReceiver(m_remote, noCookie); }), QLCOMMON::RC_000_001);
}

TEST_F(RTTTest, StartBeforeSetUpOrTwiceFails)
{
    QLCOMMON::GRPCRequestRTTMeasure measure(nullptr);
    EXPECT_FALSE(measure.Init("t", "b", "r", "c", "a", "e", "v", "t", "o", "v"));
    EXPECT_EQ(FailureOf([&] { measure.Start(); }), GRPCError::kNoStream);
    QLCOMMON::GRPCRequestRTTReceiver receiver(nullptr);
    EXPECT_FALSE(receiver.Init("t", "b", "r", "c", "a"));
    EXPECT_EQ(FailureOf([&] { receiver.Start(); }), GRPCError::kNoStream);

    auto started = StartMeasure();
    EXPECT_EQ(FailureOf([&] { started->Start(); }), GRPCError::kNoStream);
}

} // namespace
