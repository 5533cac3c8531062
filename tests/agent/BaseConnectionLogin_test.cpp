// The base connection behind a real login: the loopback login server accepts
// the account and names the loopback gateway, the login loop starts the base
// stream with the token, and a stream that fails sends the loop back to the
// login server only after the retry wait.
#include "agent/BaseConnection.h"

#include <gtest/gtest.h>

#include <grpcpp/support/status.h>

#include <algorithm>
#include <memory>

#include "agent/SettingReaders.h"
#include "proto/quillora.pb.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoginFixture.h"
#include "tests/support/LoopbackGateway.h"
#include "win-common/grpc/GRPCRequestFactory.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/ReferenceCodes.h"

namespace {

using QLTEST::LoopbackGateway;

class BaseConnectionLoginTest : public QLTEST::LoginFixture {
protected:
    BaseConnectionLoginTest()
    {
        m_settings->m_wait_reconnect_sec = 10;
        m_random = [] { return 0u; };
        m_server.Accept("tok-123", m_gateway.Uri());
        m_makeBase = [this](QLAGENT::ILoginMessages& login) {
            m_base = std::make_shared<QLAGENT::BaseConnection>(&login, m_status.get(), &m_factory, nullptr, nullptr,
                                                               QLAGENT::StoreBaseConnectionSettings());
            return m_base;
        };
    }

    // The gateway's side of the next base stream, answered with a first message.
    std::shared_ptr<QLTEST::GatewayCall> NextStream()
    {
        auto call = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection);
        if (call) {
            ql::AgentBaseConnectionResponse first;
            first.mutable_passwordsync()->set_newpassword("not-sealed-under-this-password");
            call->Send(first);
        }
        return call;
    }

    size_t PostsOfState(int32_t state) const
    {
        const auto posts = m_status->Posts();
        return static_cast<size_t>(
            std::count_if(posts.begin(), posts.end(), [state](const auto& post) { return post.state == state; }));
    }

    LoopbackGateway m_gateway;
    QLCOMMON::GRPCRequestFactory m_factory{QLCOMMON::RootCertificates::GatewayPem(), &QLAGENT::ReadChannelSizes};
    std::shared_ptr<QLAGENT::BaseConnection> m_base;
};

TEST_F(BaseConnectionLoginTest, LoginStartsTheStreamWithItsTokenAndTheAgentIsConnected)
{
    auto login = Make();
    login->Start();
    login->SendMsg(QLAGENT::ILoginMessages::MSG_START_LOGIN_RETRY);
    auto call = NextStream();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Metadata("authorization"), "tok-123");
    EXPECT_EQ(call->Metadata("account_name"), "alice");
    ASSERT_TRUE(QLTEST::Eventually([&] { return HasLine("Detected logged in."); }));
    EXPECT_TRUE(m_base->IsConnect());
    EXPECT_EQ(PostsOfState(2), 1u);
    EXPECT_FALSE(login->IsEnableLoginMsgTimer());

    // A logout stops the stream and its threads.
    login->SendMsg(QLAGENT::ILoginMessages::MSG_LOGOUT);
    ASSERT_TRUE(call->WaitDone());
    login->Stop();
    EXPECT_FALSE(m_base->IsConnect());
    EXPECT_TRUE(HasLine("End thread handle from ql-gateway"));
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(BaseConnectionLoginTest, RefusedStreamLogsOutAndLogsInAgainAfterTheWait)
{
    auto login = Make();
    login->Start();
    login->SendMsg(QLAGENT::ILoginMessages::MSG_START_LOGIN_RETRY);
    auto first = NextStream();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QLTEST::Eventually([&] { return HasLine("Detected logged in."); }));

    const uint64_t refused = m_clock->GetTickCount64();
    // The simulated clock moves only while the loop waits, so the first login's
    // own post may carry the time of the refusal: only later posts are searched.
    const auto postsBefore = static_cast<std::ptrdiff_t>(m_status->Posts().size());
    first->Finish(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "token expired"));
    // The loop logs out, waits the retry interval and logs in again.
    auto second = NextStream();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(m_server.Requests().size(), 2u);
    login->Stop();

    const auto error = m_status->LastError();
    EXPECT_EQ(error.number, QLCOMMON::ErrorMessage::GetText(nullptr, QLCOMMON::RC_000_004, 0, nullptr) * 10 + 1);
    const auto posts = m_status->Posts();
    // The wait shows state 1 too; the attempt's is the last state 1.
    const auto again = std::find_if(posts.rbegin(), posts.rend() - postsBefore,
                                    [](const auto& post) { return post.state == 1 && !post.newError; });
    ASSERT_NE(again, posts.rend() - postsBefore);
    EXPECT_GE(again->time, refused + 10000);
    EXPECT_TRUE(HasLine("Received msg. Start login and retry after the wait."));
}

} // namespace
