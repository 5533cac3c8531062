#include "agent/BroadCastStatus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "agent/AppMgr.h"
#include "agent/StatusSender.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/HookRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/SocketSwarm.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/LogHooks.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace {

using namespace QLCOMMON;
using namespace QLCOMMON::SVC_UI_PRTCL;
using QLAGENT::BroadCastStatus;
using QLAGENT::StatusSender;
using Clock = std::chrono::steady_clock;

// How long the service's loop may take to do what a test waits for; a loaded
// machine running sanitizer builds side by side is slow, and waits end as soon
// as it is done.
constexpr auto kPatience = std::chrono::seconds(30);

// A broadcaster running its loop on a thread of its own, with tray programs
// connected to it as real pipe clients.
class BroadCastStatusTest : public testing::Test {
protected:
    void SetUp() override
    {
        QLCOMMON::SetLogHook(&QLAGENT::AppMgr::WriteLogLine);
        // The record outlives every test: start each from the record's first state.
        m_broadcaster.PostStatus(0, 0, L"", 0);
        m_broadcaster.PostPasswordInfo(0, 0);
        m_loop = std::thread([this] { m_broadcaster.Run(m_running); });
    }
    void TearDown() override
    {
        StopLoop();
        QLCOMMON::SetLogHook(nullptr);
    }

    void StopLoop()
    {
        m_running = false;
        if (m_loop.joinable()) {
            m_loop.join();
        }
    }

    // A tray program that the loop has accepted: it asks for settings-changed
    // notices until one reaches it, which the loop sends only to accepted clients.
    // One turned away (its user's places still held by connections that have
    // gone but that the loop has not yet seen go) connects again, as the tray
    // program does on its next tick.
    std::shared_ptr<NamedPipe> Connect()
    {
        std::shared_ptr<NamedPipe> client;
        const Clock::time_point deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            if (!client || !PeekOpen(client)) {
                client = std::make_shared<NamedPipe>(std::chrono::milliseconds(200));
                while (!client->IsConnected() && Clock::now() < deadline) {
                    client->Open(m_broadcaster.PipeName());
                }
            }
            m_broadcaster.m_settings_changed = true;
            std::unique_ptr<MsgBase> message;
            if (ReadMessage(client, message) == RESULT_WRONG_TYPE) {
                // Notices of earlier attempts may still be on their way: once the
                // loop has taken the flag and let go of its lock, all have gone.
                while (m_broadcaster.m_settings_changed) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                {
                    std::lock_guard guard(m_broadcaster.m_lock);
                }
                uint32_t available = 0;
                while (client->Peek(&available) && available > 0) {
                    ReadMessage(client, message);
                }
                return client;
            }
        }
        ADD_FAILURE() << "the loop did not accept the tray program";
        return client;
    }

    // The next message of the given result: another tray program's connecting
    // sends settings notices (RESULT_WRONG_TYPE) to all, which are passed over
    // unless one is expected.
    static std::unique_ptr<MsgBase> Next(const std::shared_ptr<NamedPipe>& client, int32_t expected = S_OK)
    {
        std::unique_ptr<MsgBase> message;
        const Clock::time_point deadline = Clock::now() + kPatience;
        int32_t result = E_FAIL;
        do {
            result = Arrived(client, message, deadline);
        } while (result == RESULT_WRONG_TYPE && expected != result && Clock::now() < deadline);
        EXPECT_EQ(result, expected);
        return message;
    }

    // The next message whatever it is, or E_FAIL when none came by the deadline.
    static int32_t Arrived(const std::shared_ptr<NamedPipe>& client, std::unique_ptr<MsgBase>& message,
                           Clock::time_point deadline)
    {
        int32_t result = E_FAIL;
        do {
            result = ReadMessage(client, message);
        } while (result == E_FAIL && PeekOpen(client) && Clock::now() < deadline);
        return result;
    }

    static bool PeekOpen(const std::shared_ptr<NamedPipe>& client)
    {
        uint32_t available = 0;
        return client->Peek(&available);
    }

    static ConnectionState NextState(const std::shared_ptr<NamedPipe>& client)
    {
        std::unique_ptr<MsgBase> message = Next(client);
        auto* state = dynamic_cast<ConnectionState*>(message.get());
        EXPECT_NE(state, nullptr);
        return state != nullptr ? *state : ConnectionState();
    }

    // Whether the other end has closed the pipe (a read finds its end).
    static bool IsClosedByService(const std::shared_ptr<NamedPipe>& client)
    {
        const Clock::time_point deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            uint32_t available = 0;
            if (!client->Peek(&available)) {
                return true;
            }
            if (available > 0) {
                std::unique_ptr<MsgBase> message;
                ReadMessage(client, message);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The service's own reports; the test's clients report their read time-outs too.
    std::vector<std::wstring> ServiceReports() const
    {
        std::vector<std::wstring> reports;
        for (const std::wstring& line : m_hooks.ErrorLines()) {
            if (line.find(L"010-00") != std::wstring::npos || line.find(L"000-007") != std::wstring::npos) {
                reports.push_back(line);
            }
        }
        return reports;
    }

    bool LogHas(const std::string& text)
    {
        const Clock::time_point deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            if (!m_log.LinesWith({text}).empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    QLTEST::PipeFolder m_folder;
    QLTEST::LogCapture m_log;
    QLTEST::HookRecorder m_hooks;
    BroadCastStatus m_broadcaster{L""};
    std::atomic<bool> m_running{true};
    std::thread m_loop;
};

TEST(BroadCastStatusName, ServiceIdFollowsAnUnderscore)
{
    EXPECT_EQ(BroadCastStatus(L"").PipeName(), L"tv_agent_gui_msg_from_svc");
    EXPECT_EQ(BroadCastStatus(L"7").PipeName(), L"tv_agent_gui_msg_from_svc_7");
}

TEST_F(BroadCastStatusTest, EveryTrayProgramGetsEachPostInOrder)
{
    const auto first = Connect();
    const auto second = Connect();
    m_broadcaster.PostStatus(1, 1181, L"Cannot reach the login server.", 1);
    for (const auto& client : {first, second}) {
        const ConnectionState state = NextState(client);
        EXPECT_EQ(state.status, 1);
        EXPECT_EQ(state.refNumber, 1181);
        EXPECT_EQ(state.errorFlag, 1);
        EXPECT_EQ(state.text, L"Cannot reach the login server.");
        EXPECT_EQ(state.size, 40u + 2u * 30u);
    }
    m_broadcaster.PostStatus(2, 0, L"", 0);
    for (const auto& client : {first, second}) {
        EXPECT_EQ(NextState(client).status, 2);
    }
    EXPECT_TRUE(LogHas("post status=2,code=0,flag=0"));
}

TEST_F(BroadCastStatusTest, PostsMadeDuringAPassAreMergedIntoOneMessage)
{
    const auto client = Connect();
    {
        std::lock_guard guard(m_broadcaster.m_lock);
        m_broadcaster.PostStatus(1, 0, L"", 0);
        m_broadcaster.PostStatus(2, 0, L"", 0);
    }
    EXPECT_EQ(NextState(client).status, 2);
    // The next message is the marker, not a second connection state.
    m_broadcaster.PostUpdateStatus(0, false);
    EXPECT_NE(dynamic_cast<ResponseCheckForUpdates*>(Next(client).get()), nullptr);
}

TEST_F(BroadCastStatusTest, ConnectionStateComesBeforeTheSettingsNotice)
{
    const auto client = Connect();
    // The loop reads the flags without the lock, so a pass may have looked at
    // the state's flag just before both were set and send the notice first,
    // the state on the next pass. Within one pass the state always comes
    // first: an attempt that sees the notice first is tried again.
    bool stateFirst = false;
    for (int attempt = 0; attempt < 20 && !stateFirst && !testing::Test::HasFailure(); ++attempt) {
        {
            std::lock_guard guard(m_broadcaster.m_lock);
            m_broadcaster.m_settings_changed = true;
            m_broadcaster.PostPasswordInfo(0, 0);
        }
        std::unique_ptr<MsgBase> first;
        const int32_t result = Arrived(client, first, Clock::now() + kPatience);
        stateFirst = dynamic_cast<ConnectionState*>(first.get()) != nullptr;
        if (stateFirst) {
            EXPECT_EQ(static_cast<ConnectionState*>(first.get())->oldPasswordPeriod, 0);
            Next(client, RESULT_WRONG_TYPE); // type 19: no reader has a class for it
        } else {
            EXPECT_EQ(result, RESULT_WRONG_TYPE) << "the settings notice";
            NextState(client);
        }
    }
    EXPECT_TRUE(stateFirst);
    EXPECT_TRUE(LogHas("Update settings notified."));
}

TEST_F(BroadCastStatusTest, PasswordAgeTravelsWithTheUnchangedState)
{
    m_broadcaster.PostStatus(2, 0, L"", 0);
    const auto client = Connect();
    m_broadcaster.PostPasswordInfo(90, 1700000000u);
    const ConnectionState state = NextState(client);
    EXPECT_EQ(state.status, 2);
    EXPECT_EQ(state.oldPasswordPeriod, 90);
    EXPECT_EQ(state.passwordChangedAt, 1700000000);
}

TEST_F(BroadCastStatusTest, CancelledErrorKeepsItsCodeAndTextWithoutTheFlag)
{
    const auto client = Connect();
    m_broadcaster.PostError(QLCOMMON::ConnectionStatus::Connecting, 1181, L"error text");
    EXPECT_EQ(NextState(client).errorFlag, 1);
    m_broadcaster.CancelErrorStatusDisconnected();
    ConnectionState state = NextState(client);
    EXPECT_EQ(state.status, 0);
    EXPECT_EQ(state.refNumber, 1181);
    EXPECT_EQ(state.text, L"error text");
    EXPECT_EQ(state.errorFlag, 0);
    EXPECT_EQ(m_broadcaster.m_last_error_flag, 0);
    m_broadcaster.CancelErrorStatusConnecting();
    state = NextState(client);
    EXPECT_EQ(state.status, 1);
    EXPECT_EQ(state.refNumber, 1181);
}

TEST_F(BroadCastStatusTest, RememberedErrorTravelsWithTheStatesThatKeepIt)
{
    const auto client = Connect();
    const struct {
        std::function<void()> post;
        int32_t status;
        int32_t code;
        const wchar_t* text;
        int32_t flag;
    } steps[] = {
        {[&] {
             m_broadcaster.PostError(QLCOMMON::ConnectionStatus::Connecting, 1181, L"Cannot reach the login server.");
         },
         1, 1181, L"Cannot reach the login server.", 1},
        {[&] { m_broadcaster.PostKeepingError(QLCOMMON::ConnectionStatus::FailedWithoutCode); }, 0x8000, 1181,
         L"Cannot reach the login server.", 1},
        {[&] { m_broadcaster.PostCleared(QLCOMMON::ConnectionStatus::Connected); }, 2, 0, L"", 0},
        {[&] { m_broadcaster.PostKeepingError(QLCOMMON::ConnectionStatus::Disconnected); }, 0, 0, L"", 0},
    };
    for (const auto& step : steps) {
        step.post();
        const ConnectionState state = NextState(client);
        EXPECT_EQ(state.status, step.status);
        EXPECT_EQ(state.refNumber, step.code) << step.status;
        EXPECT_EQ(state.text, step.text) << step.status;
        EXPECT_EQ(state.errorFlag, step.flag) << step.status;
        std::lock_guard guard(m_broadcaster.m_lock);
        EXPECT_EQ(m_broadcaster.m_last_code, step.code);
        EXPECT_EQ(m_broadcaster.m_last_error_flag, step.flag);
    }
    m_broadcaster.NotifySettingsChanged();
    Next(client, RESULT_WRONG_TYPE); // the settings notice (type 19)
}

// A failure that leaves the connection as it is: shown with the state on
// display, and remembered like any other error.
TEST_F(BroadCastStatusTest, ErrorKeepingTheStateTravelsWithTheStateShown)
{
    auto client = Connect();
    for (const int32_t shown : {2, 3}) {
        SCOPED_TRACE(shown);
        m_broadcaster.PostCleared(static_cast<QLCOMMON::ConnectionStatus>(shown));
        EXPECT_EQ(NextState(client).errorFlag, 0);
        m_broadcaster.PostErrorKeepingState(5091, L"Unable to save the setting.");
        const ConnectionState state = NextState(client);
        EXPECT_EQ(state.status, shown);
        EXPECT_EQ(state.refNumber, 5091);
        EXPECT_EQ(state.text, L"Unable to save the setting.");
        EXPECT_EQ(state.errorFlag, 1);
        std::lock_guard guard(m_broadcaster.m_lock);
        EXPECT_EQ(m_broadcaster.m_last_code, 5091);
        EXPECT_EQ(m_broadcaster.m_last_error_flag, 1);
    }
}

TEST_F(BroadCastStatusTest, UpdateNoticeCarriesRestartAndResult)
{
    // An update failure code: its top bit is set, so as a signed result it is negative.
    const auto failure = static_cast<int32_t>(0x83750007u);
    const auto client = Connect();
    m_broadcaster.PostUpdateStatus(failure, true);
    std::unique_ptr<MsgBase> message = Next(client);
    auto* notice = dynamic_cast<ResponseCheckForUpdates*>(message.get());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->restart);
    EXPECT_EQ(notice->outcome, failure);
    EXPECT_EQ(notice->size, 24u);
    EXPECT_TRUE(LogHas("Updating notified."));
}

TEST_F(BroadCastStatusTest, InvalidStateDropsEveryClientWithAReportEach)
{
    const auto first = Connect();
    const auto second = Connect();
    m_broadcaster.PostStatus(5, 77, L"", 0);
    EXPECT_TRUE(IsClosedByService(first));
    EXPECT_TRUE(IsClosedByService(second));
    // The report follows the drop, so it may come just after the client saw its end.
    std::vector<std::wstring> lines = ServiceReports();
    for (const Clock::time_point deadline = Clock::now() + kPatience; lines.size() < 2 && Clock::now() < deadline;
         lines = ServiceReports()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find(L"010-001"), std::wstring::npos) << line;
        EXPECT_NE(line.find(L"connect status : 5"), std::wstring::npos) << line;
        EXPECT_NE(line.find(L"status message code : 77"), std::wstring::npos) << line;
    }
    EXPECT_TRUE(LogHas("Disconnected(state)3"));
}

TEST_F(BroadCastStatusTest, ClosedTrayProgramIsDroppedWithoutAReport)
{
    const auto gone = Connect();
    const auto staying = Connect();
    gone->Close();
    EXPECT_TRUE(LogHas("Disconnected(state)2"));
    m_broadcaster.PostStatus(3, 0, L"", 0);
    EXPECT_EQ(NextState(staying).status, 3);
    EXPECT_TRUE(ServiceReports().empty());
}

// The tray programs never write to the status pipe: a client that does is not
// one of them, and is not kept until the next broadcast finds it broken.
TEST_F(BroadCastStatusTest, ClientThatWritesIsDroppedAtOnce)
{
    const auto writer = Connect();
    const auto reader = Connect();
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(writer->WriteAsync(bytes, sizeof(bytes)));
    EXPECT_TRUE(IsClosedByService(writer));
    EXPECT_TRUE(LogHas("A client wrote to the status pipe; dropped."));
    m_broadcaster.PostStatus(3, 0, L"", 0);
    EXPECT_EQ(NextState(reader).status, 3);
    EXPECT_TRUE(ServiceReports().empty());
}

// A tray program that stops reading is dropped once a message to it is still
// pending, instead of being waited for; the others get every message on time.
TEST_F(BroadCastStatusTest, TrayProgramThatStopsReadingIsDroppedNotWaitedFor)
{
    const auto stuck = Connect();
    const auto reader = Connect();
    std::atomic<int32_t> lastSeen{0};
    std::atomic<bool> done{false};
    std::thread reading([&] {
        while (!done && PeekOpen(reader)) {
            std::unique_ptr<MsgBase> message;
            if (ReadMessage(reader, message) == S_OK) {
                if (const auto* state = dynamic_cast<ConnectionState*>(message.get())) {
                    lastSeen = state->refNumber;
                }
            }
        }
    });
    // Large states, each read by the reader before the next is posted: only the
    // stuck client's socket fills up.
    const std::wstring text(30000, L'x');
    int32_t posts = 0;
    EXPECT_TRUE(QLTEST::Eventually([&] {
        m_broadcaster.PostStatus(1, ++posts, text, 1);
        EXPECT_TRUE(QLTEST::Eventually([&] { return lastSeen == posts; }));
        return !ServiceReports().empty();
    }));
    m_broadcaster.PostStatus(2, 777, L"", 0);
    EXPECT_TRUE(QLTEST::Eventually([&] { return lastSeen == 777; }));
    done = true;
    reading.join();
    EXPECT_TRUE(IsClosedByService(stuck));
    ASSERT_EQ(ServiceReports().size(), 1U);
    EXPECT_NE(ServiceReports()[0].find(L"000-007"), std::wstring::npos);
}

// A local user who opens connection after connection gets as many places as a
// user may have and no more; the service goes on serving, other users' tray
// programs still get in, and all users together get no more than the pipe's places.
TEST_F(BroadCastStatusTest, ClientsBeyondThePlacesOfAUserOrOfThePipeAreTurnedAway)
{
    const std::size_t count = QLTEST::SocketSwarm::MakeRoomFor(1100);
    ASSERT_GT(count, 4 * NamedPipe::kMaxClients) << "the test needs room for many connections";
    const std::filesystem::path socket = m_folder.Path() / "tv_agent_gui_msg_from_svc";
    const auto tray = Connect();
    auto swarm = std::make_unique<QLTEST::SocketSwarm>(socket, count);
    EXPECT_TRUE(swarm->SettlesAt(NamedPipe::kMaxClientsPerUser - 1)) << swarm->StillOpen() << " kept";
    EXPECT_TRUE(LogHas("turned away"));
    m_broadcaster.PostStatus(2, 0, L"", 0);
    EXPECT_EQ(NextState(tray).status, 2) << "the service still serves the tray program";

    if (QLTEST::CanChangeIdentity()) {
        // Users of their own, each opening as many connections as one user may
        // keep, until together they want more than the pipe's places.
        const std::size_t users = NamedPipe::kMaxClients / NamedPipe::kMaxClientsPerUser + 2;
        int ready[2];
        int release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        QLPLATFORM::UniqueFd readyRead(ready[0]);
        QLPLATFORM::UniqueFd readyWrite(ready[1]);
        QLPLATFORM::UniqueFd releaseRead(release[0]);
        QLPLATFORM::UniqueFd releaseWrite(release[1]);
        std::vector<std::unique_ptr<QLTEST::ChildProcess>> others;
        for (std::size_t i = 0; i < users; ++i) {
            const uid_t uid = static_cast<uid_t>(61000 + i);
            others.push_back(std::make_unique<QLTEST::ChildProcess>(
                [&] {
                    readyRead.Reset();
                    releaseWrite.Reset();
                    QLTEST::SocketSwarm own(socket, NamedPipe::kMaxClientsPerUser);
                    const char byte = 1;
                    if (::write(readyWrite.Get(), &byte, 1) != 1) {
                        return 255;
                    }
                    char ignored = 0;
                    while (::read(releaseRead.Get(), &ignored, 1) > 0) {
                    }
                    // Every connection has been seen by the loop by now.
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    return static_cast<int>(own.StillOpen());
                },
                QLTEST::Identity{uid, uid, {}}));
        }
        readyWrite.Reset();
        releaseRead.Reset();
        for (std::size_t i = 0; i < users; ++i) {
            char byte = 0;
            ASSERT_EQ(::read(readyRead.Get(), &byte, 1), 1);
        }
        releaseWrite.Reset();
        std::size_t kept = 0;
        for (const auto& other : others) {
            const int open = other->Wait();
            ASSERT_GE(open, 0);
            ASSERT_LE(static_cast<std::size_t>(open), NamedPipe::kMaxClientsPerUser);
            kept += static_cast<std::size_t>(open);
        }
        EXPECT_EQ(kept, NamedPipe::kMaxClients - NamedPipe::kMaxClientsPerUser) << "the places left beside this user's";
    }

    EXPECT_TRUE(ServiceReports().empty()) << "clients turned away are no failures";

    // Connections that go give their places back. (One that goes while a pass
    // writes to it may be reported as a failed write: nothing is asserted of
    // the reports from here on.)
    swarm.reset();
    const auto another = Connect();
    m_broadcaster.PostStatus(1, 0, L"", 0);
    EXPECT_EQ(NextState(another).status, 1);
}

TEST_F(BroadCastStatusTest, ClearedRunningFlagEndsTheLoopAndDisconnectsClients)
{
    const auto client = Connect();
    StopLoop();
    EXPECT_TRUE(IsClosedByService(client));
}

} // namespace
