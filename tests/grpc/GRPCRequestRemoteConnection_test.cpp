#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "proto/quillora.pb.h"
#include "tests/grpc/GatewayFixture.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/GRPCRequestRemoteConnectionAgent.h"
#include "win-common/settings/SettingCommon.h"

namespace {

using QLCOMMON::GRPCError;
using namespace std::string_literals;

class RemoteConnectionTest : public GatewayFixture {};

ql::Chunk ChunkOf(const std::string& data)
{
    ql::Chunk chunk;
    chunk.set_data(data);
    return chunk;
}

TEST_F(RemoteConnectionTest, CallCarriesTheSessionMetadataAndTheLoginToken)
{
    auto remote = StartRemote();
    const std::pair<const char*, const char*> expected[] = {
        {"authorization", "token-1"},
        {"account_name", "alice@example.com"},
        {"base_connection_session_id", "base-1"},
        {"remote_connection_session_id", "remote-1"},
        {"cookie", "AWSALB=cookie-1"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(m_remoteCall->MetadataValues(key), std::vector<std::string>{value}) << key;
    }
    EXPECT_FALSE(m_remoteCall->Metadata("name"));
    EXPECT_FALSE(m_remoteCall->Metadata("password_sync_available"));
}

TEST_F(RemoteConnectionTest, BytesAreRelayedBothWays)
{
    auto remote = StartRemote();
    const std::string upward = "\x00\x01 relayed \xff bytes"s;
    ASSERT_TRUE(remote->Write(upward.data(), upward.size()));
    ASSERT_TRUE(m_remoteCall->WaitForMessages(1));
    EXPECT_EQ(m_remoteCall->Message<ql::Chunk>(0).data(), upward);

    const std::string downward(70000, 'd');
    m_remoteCall->Send(ChunkOf(downward));
    m_remoteCall->Send(ChunkOf("next"));
    ASSERT_EQ(remote->Read(), downward.size());
    std::vector<char> buffer(downward.size());
    EXPECT_FALSE(remote->GetData(buffer.data(), buffer.size() - 1)); // wrong count: data kept
    ASSERT_TRUE(remote->GetData(buffer.data(), buffer.size()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), downward);
    EXPECT_FALSE(remote->GetData(buffer.data(), buffer.size())); // already taken
    ASSERT_EQ(remote->Read(), 4u);
    char next[4];
    ASSERT_TRUE(remote->GetData(next, sizeof next));
    EXPECT_EQ(std::string(next, 4), "next");
}

TEST_F(RemoteConnectionTest, EmptyChunkReadsAsZeroBytes)
{
    auto remote = StartRemote();
    m_remoteCall->Send(ql::Chunk());
    EXPECT_EQ(remote->Read(), 0u);
    char byte = 0;
    EXPECT_FALSE(remote->GetData(&byte, 0));
}

TEST_F(RemoteConnectionTest, WriteOfNothingFailsAndSendsNothing)
{
    auto remote = StartRemote();
    const char data[] = "x";
    EXPECT_EQ(FailureOf([&] { remote->Write(nullptr, 1); }), GRPCError::kFailed);
    EXPECT_EQ(FailureOf([&] { remote->Write(data, 0); }), GRPCError::kFailed);
    remote->Write(data, 1);
    ASSERT_TRUE(m_remoteCall->WaitForMessages(1));
    EXPECT_EQ(m_remoteCall->Message<ql::Chunk>(0).data(), "x");
}

TEST_F(RemoteConnectionTest, ChunkAboveTheSendLimitFailsAsAWrite)
{
    QLCOMMON::SettingCommon settings;
    settings.m_grpc_send_buf_size = 1024;
    auto remote = StartRemote();
    const std::string small(512, 's');
    remote->Write(small.data(), small.size());
    // gRPC cancels a call whose message is over the limit, and a chunk still on its
    // way to the gateway goes with it: the refused write comes once this one is there.
    ASSERT_TRUE(m_remoteCall->WaitForMessages(1));
    const std::string large(2048, 'l');
    EXPECT_EQ(FailureOf([&] { remote->Write(large.data(), large.size()); }), GRPCError::kWriteFailed);
    // The call ends without the refused chunk ever reaching the gateway.
    EXPECT_TRUE(m_remoteCall->WaitDone());
    ASSERT_EQ(m_remoteCall->MessageCount(), 1u);
    EXPECT_EQ(m_remoteCall->Message<ql::Chunk>(0).data(), small);
}

TEST_F(RemoteConnectionTest, StopEndsBothRelayDirections)
{
    auto remote = StartRemote();
    int32_t readValue = 0;
    std::thread reader([&] { readValue = FailureOf([&] { remote->Read(); }); });
    remote->Stop();
    reader.join();
    EXPECT_EQ(readValue, GRPCError::kCancelled);
    const char data[] = "late";
    EXPECT_EQ(FailureOf([&] { remote->Write(data, 4); }), GRPCError::kWriteFailed);
    EXPECT_TRUE(m_remoteCall->WaitDone());
}

TEST_F(RemoteConnectionTest, WrongOrderOfUseFailsWithItsNumber)
{
    CreateBase();
    auto remote = m_factory.CreateRemoteConnectionAgent(m_noProxy, kCookie, "base-1", "remote-1", "alice");
    const char data[] = "x";
    EXPECT_EQ(FailureOf([&] { remote->Write(data, 1); }), GRPCError::kNoStream);
    EXPECT_EQ(FailureOf([&] { remote->Read(); }), GRPCError::kNoStream);
    char byte = 0;
    EXPECT_FALSE(remote->GetData(&byte, 1));
    remote->Start();
    EXPECT_EQ(FailureOf([&] { remote->Start(); }), GRPCError::kFailed);

    QLCOMMON::GRPCRequestRemoteConnectionAgent notSetUp;
    EXPECT_FALSE(notSetUp.Init("", m_noProxy, kToken, "base-1", kCookie, "remote-1", "alice"));
    EXPECT_EQ(FailureOf([&] { notSetUp.Start(); }), GRPCError::kFailed);
}

} // namespace
