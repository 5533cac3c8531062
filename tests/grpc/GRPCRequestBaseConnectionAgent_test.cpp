#include <gtest/gtest.h>

#include <google/protobuf/empty.pb.h>

#include <thread>
#include <variant>

#include "proto/quillora.pb.h"
#include "tests/grpc/GatewayFixture.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCRequestBaseConnectionAgent.h"

namespace {

using QLCOMMON::BaseConnectionRequest;
using QLCOMMON::GRPCError;
using QLCOMMON::PasswordSyncRequest;
using QLCOMMON::StartRemoteRequest;

class BaseConnectionTest : public GatewayFixture {
protected:
    // Made and started; the gateway's side of the call is in call.
    void Open()
    {
        m_request = CreateBase();
        m_request->Start();
        m_call = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kBaseConnection);
        ASSERT_NE(m_call, nullptr);
    }

    BaseConnectionRequest ReadAfterSending(const ql::AgentBaseConnectionResponse& response)
    {
        m_call->Send(response);
        BaseConnectionRequest record = PasswordSyncRequest{"previous"};
        m_request->Read(&record);
        return record;
    }

    std::shared_ptr<QLCOMMON::IGRPCRequestBaseConnectionAgent> m_request;
    std::shared_ptr<QLTEST::GatewayCall> m_call;
};

TEST_F(BaseConnectionTest, CallCarriesTheLoginMetadataAsGiven)
{
    Open();
    const std::pair<const char*, const char*> expected[] = {
        {"authorization", "token-1"}, {"account_name", "alice@example.com"}, {"base_connection_session_id", "base-1"},
        {"name", "PC%20one"},         {"group_name", "group%201"},           {"password_sync_available", "true"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(m_call->MetadataValues(key), std::vector<std::string>{value}) << key;
    }
    EXPECT_FALSE(m_call->Metadata("remote_connection_session_id"));
    EXPECT_FALSE(m_call->Metadata("cookie"));
}

TEST_F(BaseConnectionTest, PingsArriveAsEmptyMessages)
{
    Open();
    m_request->Write();
    m_request->Write();
    ASSERT_TRUE(m_call->WaitForMessages(2));
    EXPECT_TRUE(m_call->MessageBytes(0).empty());
    EXPECT_TRUE(m_call->MessageBytes(1).empty());
}

TEST_F(BaseConnectionTest, StartRemoteRequestIsReadWithItsFields)
{
    Open();
    ql::AgentBaseConnectionResponse response;
    response.set_remoteconnectionsessionid("remote-7");
    response.set_dstport(3389);
    response.set_stickysession("AWSALB=abc");
    response.set_maxbitrate(4000);
    const BaseConnectionRequest record = ReadAfterSending(response);
    ASSERT_TRUE(std::holds_alternative<StartRemoteRequest>(record));
    const auto& start = std::get<StartRemoteRequest>(record);
    EXPECT_EQ(start.dst_port, 3389);
    EXPECT_EQ(start.remote_connection_session_id, "remote-7");
    EXPECT_EQ(start.sticky_session, "AWSALB=abc");
    EXPECT_EQ(start.max_bitrate, 4000u);
}

TEST_F(BaseConnectionTest, PasswordChangeNeedsANonEmptyNewPassword)
{
    Open();
    ql::AgentBaseConnectionResponse change;
    change.mutable_passwordsync()->set_newpassword("encrypted-new");
    const BaseConnectionRequest changed = ReadAfterSending(change);
    ASSERT_TRUE(std::holds_alternative<PasswordSyncRequest>(changed));
    EXPECT_EQ(std::get<PasswordSyncRequest>(changed).new_password, "encrypted-new");

    // An empty new password makes it a start request built from the other fields.
    ql::AgentBaseConnectionResponse empty;
    empty.mutable_passwordsync();
    empty.set_dstport(5);
    const BaseConnectionRequest start = ReadAfterSending(empty);
    ASSERT_TRUE(std::holds_alternative<StartRemoteRequest>(start));
    EXPECT_EQ(std::get<StartRemoteRequest>(start).dst_port, 5);

    // A message of defaults only is a start request with zeros and empty texts.
    const BaseConnectionRequest defaults = ReadAfterSending(ql::AgentBaseConnectionResponse());
    ASSERT_TRUE(std::holds_alternative<StartRemoteRequest>(defaults));
    EXPECT_EQ(std::get<StartRemoteRequest>(defaults).dst_port, 0);
    EXPECT_TRUE(std::get<StartRemoteRequest>(defaults).sticky_session.empty());
}

TEST_F(BaseConnectionTest, ReadWithoutRecordConsumesOneMessage)
{
    Open();
    ql::AgentBaseConnectionResponse first;
    first.set_dstport(1);
    ql::AgentBaseConnectionResponse second;
    second.set_dstport(2);
    m_call->Send(first);
    m_call->Send(second);
    m_request->Read(nullptr);
    BaseConnectionRequest record;
    m_request->Read(&record);
    EXPECT_EQ(std::get<StartRemoteRequest>(record).dst_port, 2);
}

TEST_F(BaseConnectionTest, MessageThatDoesNotParseFailsTheRead)
{
    Open();
    ql::AgentBaseConnectionResponse response;
    response.set_stickysession("AWSALB=x");
    std::string bytes = response.SerializeAsString();
    bytes.back() = '\xff'; // no longer UTF-8
    m_call->SendBytes(bytes);
    // The call is ended at once (not left waiting for the gateway) and reported as a
    // failure of the gateway, never as a stop.
    EXPECT_EQ(FailureOf([&] { m_request->Read(nullptr); }), GRPCError::kInternal);
    EXPECT_TRUE(m_call->WaitDone());
    EXPECT_EQ(FailureOf([&] { m_request->Read(nullptr); }), GRPCError::kInternal);
}

struct StatusCase {
    grpc::StatusCode code;
    int32_t value;
};

class BaseConnectionStatusTest : public BaseConnectionTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(BaseConnectionStatusTest, EndOfTheCallIsThrownAsItsNumber)
{
    Open();
    m_call->Finish(grpc::Status(GetParam().code, "ended by the gateway"));
    EXPECT_EQ(FailureOf([&] { m_request->Read(nullptr); }), GetParam().value);
    // Asked again, the ended call answers the same without being finished twice.
    EXPECT_EQ(FailureOf([&] { m_request->Read(nullptr); }), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, BaseConnectionStatusTest,
    ::testing::Values(StatusCase{grpc::StatusCode::OK, -93}, StatusCase{grpc::StatusCode::UNAUTHENTICATED, -92},
                      StatusCase{grpc::StatusCode::INTERNAL, -94}, StatusCase{grpc::StatusCode::UNAVAILABLE, -95},
                      StatusCase{grpc::StatusCode::DEADLINE_EXCEEDED, -96},
                      StatusCase{grpc::StatusCode::INVALID_ARGUMENT, -299},
                      StatusCase{grpc::StatusCode::PERMISSION_DENIED, -300},
                      StatusCase{grpc::StatusCode::NOT_FOUND, -93}, StatusCase{grpc::StatusCode::ABORTED, -93}));

TEST_F(BaseConnectionTest, StopEndsABlockedReadAsCancelled)
{
    Open();
    int32_t value = 0;
    std::thread reader([&] { value = FailureOf([&] { m_request->Read(nullptr); }); });
    m_request->Stop();
    reader.join();
    EXPECT_EQ(value, GRPCError::kCancelled);
    EXPECT_TRUE(m_call->WaitDone());
    EXPECT_TRUE(m_call->Cancelled());
}

TEST_F(BaseConnectionTest, StopBeforeStartCancelsTheCallAtOnce)
{
    m_request = CreateBase();
    m_request->Stop();
    m_request->Start();
    EXPECT_EQ(FailureOf([&] { m_request->Read(nullptr); }), GRPCError::kCancelled);
}

TEST_F(BaseConnectionTest, WriteAfterTheGatewayEndedFailsAndStaysFailed)
{
    Open();
    m_call->Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
    EXPECT_EQ(FailureOf([&] { m_request->Read(nullptr); }), GRPCError::kUnavailable);
    EXPECT_EQ(FailureOf([&] { m_request->Write(); }), GRPCError::kWriteFailed);
    // The stream is half-closed now; another write fails without touching it.
    EXPECT_EQ(FailureOf([&] { m_request->Write(); }), GRPCError::kWriteFailed);
}

TEST_F(BaseConnectionTest, WrongOrderOfUseFailsWithItsNumber)
{
    m_request = CreateBase();
    EXPECT_EQ(FailureOf([&] { m_request->Write(); }), GRPCError::kNoStream);
    EXPECT_EQ(FailureOf([&] { m_request->Read(nullptr); }), GRPCError::kNoStream);
    m_request->Start();
    EXPECT_EQ(FailureOf([&] { m_request->Start(); }), GRPCError::kFailed);

    QLCOMMON::GRPCRequestBaseConnectionAgent notSetUp;
    EXPECT_EQ(FailureOf([&] { notSetUp.Start(); }), GRPCError::kFailed);
}

TEST_F(BaseConnectionTest, HolderMayKeepTheBaseInterfaceAndCastBack)
{
    std::shared_ptr<QLCOMMON::IGRPCRequestBaseConnection> held = CreateBase();
    auto agent = std::dynamic_pointer_cast<QLCOMMON::IGRPCRequestBaseConnectionAgent>(held);
    ASSERT_NE(agent, nullptr);
    agent->Start();
    EXPECT_NE(m_gateway.WaitForCall(QLTEST::LoopbackGateway::kBaseConnection), nullptr);
}

} // namespace
