// The login/logout message loop: what each message code does, the queue on
// stop and on code 13, the account check that never reaches the network.
#include "agent/Authentication.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/SettingReaders.h"
#include "agent/StoreLoginSettings.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoginFixture.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/StrRes.h"

namespace {

using QLAGENT::Authentication;
using QLTEST::StatusRecorder;

class LoginLoopTest : public QLTEST::LoginFixture {
protected:
    // Every attempt is refused by the server in a way that keeps retrying.
    void RefuseAll() { m_server.Refuse(401, "175", "Refused."); }
};

// An empty user name or password ends the retry mode with reference number
// 301 and text 30, before any proxy lookup, status post or request.
TEST_F(LoginLoopTest, EmptyAccountStopsRetryingWithoutNetwork)
{
    size_t attempts = 0;
    for (const auto& [name, pass] : {std::pair{"", "secret"}, std::pair{"alice", ""}}) {
        ++attempts;
        m_settings->SetName(name);
        m_settings->SetPass(pass);
        auto status = std::make_shared<StatusRecorder>();
        m_status = status;
        auto login = Make();
        login->Start();
        EXPECT_EQ(login->SendMsg(Authentication::MSG_START_LOGIN_RETRY), 1);
        ASSERT_TRUE(status->WaitFor([](const auto& posts) { return !posts.empty(); }));
        ASSERT_TRUE(QLTEST::Eventually([&] { return CountLines("Received msg. Stop login and retry.") == attempts; }));
        login->Stop();

        const auto posts = status->Posts();
        ASSERT_EQ(posts.size(), 1u) << "no state 1 post before the account check";
        EXPECT_EQ(posts[0].state, 1);
        EXPECT_EQ(posts[0].number, 301);
        EXPECT_EQ(posts[0].text, QLCOMMON::GetMessageString(QLCOMMON::TEXTID_NO_ACCOUNT));
        EXPECT_EQ(posts[0].errorFlag, 1);
        EXPECT_FALSE(login->IsEnableLoginMsgTimer());
        EXPECT_FALSE(login->IsLoggedIn());
    }
    EXPECT_TRUE(HasLine("Username or password is empty."));
    EXPECT_FALSE(HasLine("AuthenticationCommon::DoLogin"));
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_hooks.ErrorLines().empty()) << "the common report is not made";
}

TEST_F(LoginLoopTest, NothingIsQueuedAfterStop)
{
    auto login = Make();
    login->Start();
    login->Stop();
    EXPECT_TRUE(login->IsStopRequested());
    EXPECT_EQ(login->SendMsg(Authentication::MSG_LOGOUT), -1);
    EXPECT_EQ(login->SendMsg(Authentication::MSG_START_LOGIN_RETRY), -1);
    EXPECT_TRUE(login->GetMsgQueue().empty());
    EXPECT_TRUE(HasLine("Cannot send message. Because stop requested."));
}

TEST_F(LoginLoopTest, StartLoginRetryRefusedWhileRetrying)
{
    RefuseAll();
    auto login = Make();
    login->Start();
    EXPECT_GT(login->SendMsg(Authentication::MSG_START_LOGIN_RETRY), 0);
    ASSERT_TRUE(QLTEST::Eventually([&] { return HasLine("Waiting for coming next login time."); }));
    EXPECT_TRUE(login->IsEnableLoginMsgTimer());
    EXPECT_EQ(login->SendMsg(Authentication::MSG_START_LOGIN_RETRY), -1);
    EXPECT_TRUE(HasLine("Cannot send message. Because already started login."));
    login->Stop();
}

// Stop lets the loop handle what is queued: a logout posted just before Stop
// is carried out before Stop returns.
TEST_F(LoginLoopTest, StopHandlesQueuedLogoutFirst)
{
    auto login = Make();
    login->Start();
    EXPECT_EQ(login->SendMsg(Authentication::MSG_LOGOUT), 1);
    login->Stop();
    EXPECT_EQ(m_base->Stops(), 1);
    const auto posts = m_status->Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].state, 0);
    EXPECT_TRUE(HasLine("Logout end."));
    EXPECT_TRUE(HasLine("Login logout msg loop end."));
    EXPECT_TRUE(login->GetMsgQueue().empty());
}

// Code 13 ends the loop at once; what stands behind it stays queued.
TEST_F(LoginLoopTest, EndLoopLeavesLaterCodesQueued)
{
    auto login = Make();
    EXPECT_EQ(login->SendMsg(Authentication::MSG_END_LOOP), 1);
    EXPECT_EQ(login->SendMsg(Authentication::MSG_LOGOUT), 2);
    login->Start();
    login->Stop();
    EXPECT_EQ(m_base->Stops(), 0);
    EXPECT_EQ(login->GetMsgQueue(), std::deque<int32_t>{Authentication::MSG_LOGOUT});
}

// Code 14 re-posts the remembered error with its flag cleared, as state 1 in
// the retry mode and state 0 otherwise; unknown codes are dropped.
TEST_F(LoginLoopTest, CancelErrorStatusFollowsTheRetryMode)
{
    m_status->PostError(QLCOMMON::ConnectionStatus::Connecting, 1411, L"remembered");
    auto login = Make();
    login->Start();
    login->SendMsg(99);
    login->SendMsg(Authentication::MSG_CANCEL_ERROR_STATUS);
    ASSERT_TRUE(m_status->WaitFor([](const auto& posts) { return posts.size() == 2; }));
    auto posts = m_status->Posts();
    EXPECT_EQ(posts[1].state, 0);
    EXPECT_EQ(posts[1].number, 1411);
    EXPECT_EQ(posts[1].text, L"remembered");
    EXPECT_EQ(posts[1].errorFlag, 0);

    // In the retry mode.
    RefuseAll();
    login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
    ASSERT_TRUE(QLTEST::Eventually([&] { return HasLine("Waiting for coming next login time."); }));
    login->SendMsg(Authentication::MSG_CANCEL_ERROR_STATUS);
    login->Stop();
    posts = m_status->Posts();
    EXPECT_EQ(posts.back().state, 1);
    EXPECT_EQ(posts.back().errorFlag, 0);
}

// After a dropped stream the base connection asks for the retry mode with code
// 15: the first attempt then waits as after a failed one, (r mod W + W) s,
// where code 11 attempts at the next pass of the loop.
TEST_F(LoginLoopTest, RetryAfterADroppedStreamWaitsLikeAFailedAttempt)
{
    m_settings->m_wait_reconnect_sec = 10;
    for (const int32_t code :
         {Authentication::MSG_START_LOGIN_RETRY, Authentication::MSG_START_LOGIN_RETRY_AFTER_WAIT}) {
        SCOPED_TRACE(code);
        auto clock = std::make_shared<QLTEST::SimulatedClock>();
        auto status = std::make_shared<StatusRecorder>([clock] { return clock->GetTickCount64(); });
        Authentication::Parts parts;
        parts.settings = std::make_shared<QLAGENT::StoreLoginSettings>();
        parts.retry = &QLAGENT::ReadLoginRetry;
        parts.makeBaseConnection = [base = m_base](QLAGENT::ILoginMessages&) { return base; };
        parts.status = status;
        parts.clock = clock;
        parts.random = [] { return 23u; };
        Authentication login(std::move(parts));
        login.Start();
        // The loop's idle passes would otherwise move the clock between the reading and the post.
        clock->Hold();
        const uint64_t sent = clock->GetTickCount64();
        const int32_t queued = login.SendMsg(code);
        clock->Release();
        ASSERT_GT(queued, 0);
        // The attempt's first step posts state 1 (connecting); the wait before
        // it shows state 1 already.
        const std::size_t attemptPost = code == Authentication::MSG_START_LOGIN_RETRY ? 0 : 1;
        ASSERT_TRUE(status->WaitFor([&](const auto& posts) { return posts.size() > attemptPost; }));
        const uint64_t attempt = status->Posts()[attemptPost].time;
        if (code == Authentication::MSG_START_LOGIN_RETRY) {
            EXPECT_LE(attempt, sent + 2000);
        } else {
            EXPECT_GE(attempt, sent + 13000); // (23 mod 10 + 10) s
            EXPECT_TRUE(HasLine("Received msg. Start login and retry after the wait."));
        }
        login.Stop();
    }
}

// A dropped stream logs out (state 0) and asks for the retry after the wait:
// for the whole wait the tray programs see state 1 (connecting) with the
// failure that caused it, not a logged-out agent.
TEST_F(LoginLoopTest, WaitAfterADroppedStreamShowsConnectingWithTheError)
{
    m_settings->m_wait_reconnect_sec = 10;
    RefuseAll();
    m_random = [] { return 0u; };
    auto login = Make();
    login->Start();
    // The loop's idle passes would otherwise move the clock while the test posts.
    m_clock->Hold();
    m_status->PostError(QLCOMMON::ConnectionStatus::Connecting, 1181, L"broken");
    const uint64_t dropped = m_clock->GetTickCount64();
    const int32_t logout = login->SendMsg(Authentication::MSG_LOGOUT);
    const int32_t retry = login->SendMsg(Authentication::MSG_START_LOGIN_RETRY_AFTER_WAIT);
    m_clock->Release();
    ASSERT_GT(logout, 0);
    ASSERT_GT(retry, 0);
    ASSERT_TRUE(m_clock->WaitUntil(dropped + 5000));
    // What the tray shows during the wait: the last post before the attempt's
    // time (the clock may already have run on to the attempt).
    auto posts = m_status->Posts();
    std::erase_if(posts, [&](const auto& post) { return post.time >= dropped + 10000; });
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().state, 1);
    EXPECT_EQ(posts.back().number, 1181);
    EXPECT_EQ(posts.back().text, L"broken");
    EXPECT_FALSE(posts.back().newError);

    // The attempt itself still waits its turn.
    ASSERT_TRUE(m_status->WaitFor([](const auto& all) { return all.size() >= 4; }));
    EXPECT_GE(m_status->Posts()[3].time, dropped + 10000);
    login->Stop();
}

} // namespace
