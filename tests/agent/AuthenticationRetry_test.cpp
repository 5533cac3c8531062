// The login-and-retry mode on the loop thread against the loopback login
// server, in simulated time: the waits between attempts, the give-up rule,
// a logout or a stop while an attempt or a wait is under way.
#include "agent/Authentication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/LoginFixture.h"
#include "tests/support/RefusingPort.h"

namespace {

using QLAGENT::Authentication;
using QLTEST::ScriptedHttpServer;
using QLTEST::StatusRecorder;

class RetryTest : public QLTEST::LoginFixture {
protected:
    // The failure posts of the attempts so far (one per failed attempt).
    std::vector<StatusRecorder::Post> Failures() const
    {
        std::vector<StatusRecorder::Post> failures;
        for (const auto& post : m_status->Posts()) {
            if (post.newError) {
                failures.push_back(post);
            }
        }
        return failures;
    }

    bool WaitForFailures(size_t count) const
    {
        return m_status->WaitFor([&](const auto& posts) {
            return std::count_if(posts.begin(), posts.end(), [](const auto& p) { return p.newError; }) >=
                   static_cast<long>(count);
        });
    }
};

// Each wait is (r mod W + W) seconds: between W and 2W - 1, whole seconds.
TEST_F(RetryTest, WaitsBetweenAttempts)
{
    struct Case {
        int32_t waitReconnectSec;
        std::vector<uint32_t> random;
        std::vector<uint64_t> waits;
    };
    const Case cases[] = {
        {10, {0, 9, 12345, 4294967295u}, {10000, 19000, 15000, 15000}},
        {0, {7, 8}, {1000, 1000}},
        {-3, {7}, {1000}},
    };
    QLTEST::RefusingPort port;
    m_settings->m_ql_core_api_uri = "https://127.0.0.1:" + std::to_string(port.Port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waitReconnectSec);
        m_settings->m_wait_reconnect_sec = c.waitReconnectSec;
        auto draws = std::make_shared<std::vector<uint32_t>>(c.random);
        m_random = [draws, next = size_t{0}]() mutable { return (*draws)[next++ % draws->size()]; };
        m_status = std::make_shared<StatusRecorder>([clock = m_clock] { return clock->GetTickCount64(); });
        auto login = Make();
        login->Start();
        login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
        ASSERT_TRUE(WaitForFailures(c.waits.size() + 1));
        login->Stop();

        const auto failures = Failures();
        for (size_t i = 0; i < c.waits.size(); ++i) {
            EXPECT_EQ(failures[i + 1].time - failures[i].time, c.waits[i]) << "wait " << i;
            EXPECT_EQ(failures[i].number, 1411);
        }
    }
}

// Refusals with "291" end the retry mode once they exceed MaxReconnectCount;
// state 0 is then posted with the error kept, and no attempt follows.
TEST_F(RetryTest, GivesUpAfterTooManyRefusedAccounts)
{
    m_settings->m_wait_reconnect_sec = 5;
    m_server.Refuse(401, "291", "Wrong password.");
    size_t round = 0;
    for (const auto& [maxReconnectCount, attempts] : {std::pair{2, size_t{3}}, std::pair{-5, size_t{1}}}) {
        SCOPED_TRACE(maxReconnectCount);
        ++round;
        m_settings->m_max_reconnect_count = maxReconnectCount;
        m_status = std::make_shared<StatusRecorder>();
        const size_t before = m_server.Requests().size();
        auto login = Make();
        login->Start();
        login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
        ASSERT_TRUE(QLTEST::Eventually([&] { return CountLines("Retry count exceeded.") == round; }));
        // Long enough in simulated time for several more attempts.
        ASSERT_TRUE(m_clock->WaitUntil(m_clock->GetTickCount64() + 60000));
        login->Stop();

        EXPECT_EQ(m_server.Requests().size() - before, attempts);
        EXPECT_FALSE(login->IsEnableLoginMsgTimer());
        const auto last = m_status->Posts().back();
        EXPECT_EQ(last.state, 0);
        EXPECT_EQ(last.number, 291);
        EXPECT_EQ(last.text, L"Wrong password.");
        EXPECT_EQ(last.errorFlag, 1);
    }
}

// Any other failure is retried without end.
TEST_F(RetryTest, OtherFailuresAreRetriedWithoutEnd)
{
    m_settings->m_wait_reconnect_sec = 1;
    m_settings->m_max_reconnect_count = 0;
    m_server.Refuse(401, "175", "Other.");
    auto login = Make();
    login->Start();
    login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
    ASSERT_TRUE(WaitForFailures(5));
    login->Stop();
    EXPECT_EQ(CountLines("Retry count exceeded."), 0u);
    EXPECT_GE(CountLines("Waiting for coming next login time."), 5u);
    EXPECT_EQ(login->GetIncorrectUsrPassCount(), 0);
}

// A successful attempt ends the retry mode; a garbage answer before it only
// cost one attempt.
TEST_F(RetryTest, RetriesUntilTheLoginIsAccepted)
{
    m_settings->m_wait_reconnect_sec = 2;
    ScriptedHttpServer::Answer garbage;
    garbage.body = "{\"token\":";
    m_server.Answer(garbage);
    auto login = Make();
    login->Start();
    login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
    ASSERT_TRUE(WaitForFailures(1));
    m_server.Accept("tok-123", "https://gw.example.test:8443");
    ASSERT_TRUE(QLTEST::Eventually([&] { return HasLine("Detected logged in."); }));
    EXPECT_TRUE(login->IsLoggedIn());
    EXPECT_FALSE(login->IsEnableLoginMsgTimer());

    // Code 14 while logged in changes nothing on display.
    const size_t posts = m_status->Posts().size();
    login->SendMsg(Authentication::MSG_CANCEL_ERROR_STATUS);
    login->Stop();
    EXPECT_EQ(m_status->Posts().size(), posts);
}

// A base connection that does not come up makes the attempt count as failed;
// the next attempt finds the agent logged in and ends the retry mode.
TEST_F(RetryTest, BaseConnectionThatDoesNotComeUp)
{
    m_base->comesUp = false;
    m_settings->m_wait_reconnect_sec = 2;
    auto login = Make();
    login->Start();
    login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
    ASSERT_TRUE(QLTEST::Eventually([&] { return HasLine("Already has logged in."); }));
    login->Stop();
    EXPECT_TRUE(HasLine("Establish basic connection failed."));
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_FALSE(login->IsEnableLoginMsgTimer());
}

// Relogin: a logout, then an attempt at once, whatever the retry interval.
TEST_F(RetryTest, ReloginLogsOutAndInAgain)
{
    auto login = Make();
    login->Start();
    login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
    ASSERT_TRUE(QLTEST::Eventually([&] { return CountLines("Detected logged in.") == 1; }));
    login->SendMsg(Authentication::MSG_RELOGIN);
    ASSERT_TRUE(QLTEST::Eventually([&] { return CountLines("Detected logged in.") == 2; }));
    login->Stop();
    EXPECT_EQ(m_server.Requests().size(), 2u);
    EXPECT_EQ(m_base->Starts().size(), 2u);
    EXPECT_GE(m_base->Stops(), 1);
    EXPECT_TRUE(login->IsLoggedIn());
}

// A logout posted while the login server is still answering is carried out
// after the attempt: the agent ends logged out with the retry mode off.
TEST_F(RetryTest, LogoutDuringALoginInProgress)
{
    ScriptedHttpServer::Answer slow;
    slow.body = R"({"token":"tok-123","gatewayUri":"https://gw.example.test:8443"})";
    slow.delay = std::chrono::milliseconds(300);
    m_server.Answer(slow);
    auto login = Make();
    login->Start();
    login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
    ASSERT_TRUE(QLTEST::Eventually([&] { return !m_server.Requests().empty(); }));
    EXPECT_GT(login->SendMsg(Authentication::MSG_LOGOUT), 0);
    login->Stop();

    EXPECT_FALSE(login->IsLoggedIn());
    EXPECT_FALSE(login->IsEnableLoginMsgTimer());
    EXPECT_EQ(m_base->Starts().size(), 1u);
    EXPECT_EQ(m_base->Stops(), 1);
    EXPECT_EQ(m_status->Posts().back().state, 0);
    const auto lines = m_log.Lines();
    const auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_LT(at("Detected logged in."), at("Logout begin."));
}

// The logout stops the connections without holding the login lock: their
// threads may ask for the gateway address while they are waited for.
TEST_F(RetryTest, LogoutLetsStoppingThreadsReadTheGateway)
{
    auto login = Make();
    auto read = std::make_shared<std::promise<std::string>>();
    auto gateway = read->get_future();
    bool answered = false;
    bool first = true;
    m_base->onStop = [&, read, auth = login.get()] {
        if (!std::exchange(first, false)) {
            return;
        }
        std::thread([read, auth] { read->set_value(auth->GetGatewayUri()); }).detach();
        answered = gateway.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    login->Start();
    login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
    ASSERT_TRUE(QLTEST::Eventually([&] { return HasLine("Detected logged in."); }));
    login->SendMsg(Authentication::MSG_LOGOUT);
    login->Stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(gateway.get(), "https://gw.example.test:8443");
}

// Stop ends the loop while it waits for the next attempt, on the real clock,
// without waiting for the attempt's time.
TEST_F(RetryTest, StopWhileWaitingForTheNextAttempt)
{
    QLTEST::RefusingPort port;
    m_settings->m_ql_core_api_uri = "https://127.0.0.1:" + std::to_string(port.Port());
    m_realTime = true;
    auto login = Make();
    login->Start();
    login->SendMsg(Authentication::MSG_START_LOGIN_RETRY);
    ASSERT_TRUE(QLTEST::Eventually([&] { return HasLine("Waiting for coming next login time."); }));
    auto stopped = std::async(std::launch::async, [&] { login->Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(CountLines("Waiting for coming next login time."), 1u);
    EXPECT_TRUE(HasLine("Login logout msg loop end."));
}

} // namespace
