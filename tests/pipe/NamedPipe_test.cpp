#include "win-common/pipe/NamedPipe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <thread>

#include "platform/RuntimeFolder.h"
#include "tests/support/AcceptWithin.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/RawPipeClient.h"
#include "win-common/log/LogHooks.h"

namespace {

namespace fs = std::filesystem;
using namespace QLCOMMON;
using QLTEST::RawPipeClient;

std::vector<uint8_t> Bytes(std::size_t count, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// A pinned runtime folder, and the error lines and log lines the pipes produce.
class NamedPipeTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetErrorHook([this](const std::wstring& line) { m_errors.push_back(line); });
        SetLogHook([this](LogLevel, const std::wstring& line) { m_logs.push_back(line); });
    }
    void TearDown() override
    {
        SetErrorHook(nullptr);
        SetLogHook(nullptr);
    }

    // A listening server end of the name.
    std::shared_ptr<NamedPipe> Server(const std::wstring& name = L"pipe",
                                      std::chrono::milliseconds wait = NamedPipe::kWait)
    {
        auto server = std::make_shared<NamedPipe>(wait);
        EXPECT_TRUE(server->Create(name));
        EXPECT_TRUE(server->Listen());
        return server;
    }

    fs::path SocketPath(const std::string& name = "pipe") const { return m_folder.Path() / name; }

    // Whether exactly one error was reported since the last look, and it carries the
    // code and names the pipe.
    bool ReportedOnce(const std::wstring& code, const std::wstring& pipe)
    {
        const bool found = m_errors.size() == 1 && m_errors[0].find(code + L"\"") != std::wstring::npos &&
                           m_errors[0].find(L"objectname : \"" + pipe + L"\"") != std::wstring::npos;
        m_errors.clear();
        return found;
    }

    QLTEST::PipeFolder m_folder;
    std::vector<std::wstring> m_errors;
    std::vector<std::wstring> m_logs;
};

TEST_F(NamedPipeTest, ServerAndClientTalkBothWays)
{
    const auto server = Server();
    NamedPipe client;
    ASSERT_TRUE(client.Open(L"pipe"));
    EXPECT_FALSE(client.Accept()) << "a client end takes no clients";
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));
    EXPECT_FALSE(server->Accept()) << "a connected end takes no second client";
    EXPECT_EQ(client.Peer()->Uid(), ::geteuid());

    const std::vector<uint8_t> question = Bytes(300);
    uint32_t written = 0;
    ASSERT_TRUE(client.WriteAsync(question.data(), 300, &written));
    EXPECT_EQ(written, 300u);
    std::vector<uint8_t> received(300);
    uint32_t got = 0;
    ASSERT_TRUE(server->Read(received.data(), 300, &got));
    EXPECT_EQ(got, 300u);
    EXPECT_EQ(received, question);

    const std::vector<uint8_t> answer = Bytes(5, 200);
    ASSERT_TRUE(server->WriteAsync(answer.data(), 5));
    std::vector<uint8_t> back(5);
    ASSERT_TRUE(client.Read(back.data(), 5));
    EXPECT_EQ(back, answer);
    EXPECT_TRUE(m_errors.empty());
}

// The table position runs on across writes and reads, whatever their sizes.
TEST_F(NamedPipeTest, BytesAreScrambledByTheRunningCountOfTheirDirection)
{
    const auto server = Server();
    RawPipeClient raw(SocketPath());
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));

    const std::vector<uint8_t> ten = Bytes(10);
    const std::vector<uint8_t> three = Bytes(3, 50);
    ASSERT_TRUE(server->WriteAsync(ten.data(), 10));
    ASSERT_TRUE(server->WriteAsync(three.data(), 3));
    std::vector<uint8_t> plain = ten;
    plain.insert(plain.end(), three.begin(), three.end());
    EXPECT_EQ(raw.ReceiveRaw(13), RawPipeClient::Scrambled(plain, 0));

    raw.Send(plain);
    std::vector<uint8_t> first(4);
    std::vector<uint8_t> rest(9);
    ASSERT_TRUE(server->Read(first.data(), 4));
    ASSERT_TRUE(server->Read(rest.data(), 9));
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, plain);
}

TEST_F(NamedPipeTest, ReadIntoNoBufferStillCountsTheBytes)
{
    const auto server = Server();
    RawPipeClient raw(SocketPath());
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));
    raw.Send(Bytes(8));

    uint32_t got = 0;
    ASSERT_TRUE(server->Read(nullptr, 3, &got));
    EXPECT_EQ(got, 3u);
    std::vector<uint8_t> rest(5);
    ASSERT_TRUE(server->Read(rest.data(), 5));
    EXPECT_EQ(rest, Bytes(5, 4));
}

TEST_F(NamedPipeTest, FramesSplitAcrossWritesAreReadWhole)
{
    const auto server = Server();
    RawPipeClient raw(SocketPath());
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));

    const std::vector<uint8_t> plain = Bytes(64);
    std::thread writer([&] {
        for (std::size_t at = 0; at < plain.size(); at += 7) {
            raw.Send(std::vector<uint8_t>(plain.data() + at, plain.data() + std::min(at + 7, plain.size())));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<uint8_t> received(64);
    uint32_t got = 0;
    const bool read = server->Read(received.data(), 64, &got);
    writer.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(got, 64u);
    EXPECT_EQ(received, plain);
}

// A connection that ends gives what came and then nothing; Peek tells it is gone.
TEST_F(NamedPipeTest, PeerThatLeavesMidReadGivesAShortRead)
{
    const auto server = Server();
    {
        RawPipeClient raw(SocketPath());
        ASSERT_TRUE(QLTEST::AcceptWithin(*server));
        raw.Send(Bytes(2));
        uint32_t available = 0;
        for (int i = 0; i < 10000 && available == 0; ++i) {
            ASSERT_TRUE(server->Peek(&available));
        }
        EXPECT_EQ(available, 2u);
    }
    std::vector<uint8_t> buffer(4);
    uint32_t got = 99;
    ASSERT_TRUE(server->Read(buffer.data(), 4, &got));
    EXPECT_EQ(got, 2u);
    ASSERT_TRUE(server->Read(buffer.data(), 4, &got));
    EXPECT_EQ(got, 0u);

    uint32_t available = 7;
    EXPECT_FALSE(server->Peek(&available));
    EXPECT_EQ(available, 0u);
    ASSERT_EQ(m_logs.size(), 1u);
    EXPECT_NE(m_logs[0].find(L"Cannot PeekNamedPipe."), std::wstring::npos);
    EXPECT_NE(m_logs[0].find(L"objectname : \"pipe\""), std::wstring::npos);

    const uint8_t byte = 1;
    EXPECT_FALSE(server->WriteAsync(&byte, 1));
    EXPECT_TRUE(ReportedOnce(L"029-005", L"pipe"));
}

TEST_F(NamedPipeTest, ReadThatGetsNothingInTimeFails)
{
    const auto server = Server(L"pipe", std::chrono::milliseconds(20));
    RawPipeClient raw(SocketPath());
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));

    uint8_t buffer[4];
    EXPECT_FALSE(server->Read(buffer, 4));
    EXPECT_TRUE(ReportedOnce(L"029-004", L"pipe"));
    EXPECT_EQ(server->LastError(), 258u);

    raw.Send(Bytes(4));
    ASSERT_TRUE(server->Read(buffer, 4));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), Bytes(4));
}

// A write returns before the other end has taken it; the next write, or a wait,
// sees it through, and a server's polling (Peek) moves it on meanwhile.
TEST_F(NamedPipeTest, WriteGoesOnWhileTheCallerDoesOtherThings)
{
    const auto server = Server(L"pipe", std::chrono::milliseconds(20));
    RawPipeClient raw(SocketPath());
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));

    const std::vector<uint8_t> big = Bytes(8 << 20);
    uint32_t written = 0;
    ASSERT_TRUE(server->WriteAsync(big.data(), static_cast<uint32_t>(big.size()), &written));
    EXPECT_LT(written, big.size()) << "more than the socket holds";
    EXPECT_TRUE(server->IsWritePending());
    EXPECT_FALSE(server->WaitWrite()) << "nobody reads";
    const uint8_t more = 9;
    EXPECT_FALSE(server->WriteAsync(&more, 1)) << "the earlier write still holds the pipe";
    EXPECT_TRUE(ReportedOnce(L"029-005", L"pipe"));
    EXPECT_TRUE(server->IsWritePending());

    std::vector<uint8_t> received;
    std::thread reader([&] { received = raw.Receive(big.size()); });
    uint32_t available = 0;
    for (int i = 0; i < 100000 && server->IsWritePending(); ++i) {
        ASSERT_TRUE(server->Peek(&available));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    reader.join();
    EXPECT_FALSE(server->IsWritePending());
    EXPECT_TRUE(received == big) << "every byte arrived in order, the failed write's byte not among them";

    ASSERT_TRUE(server->WriteAsync(&more, 1));
    EXPECT_EQ(raw.Receive(1), std::vector<uint8_t>{more}) << "the count did not move for the failed write";
}

TEST_F(NamedPipeTest, WriteWithoutMemoryForItsCopyFailsAndIsLogged)
{
    const QLTEST::LogCapture log;
    const auto server = Server();
    RawPipeClient raw(SocketPath());
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));

    const std::vector<uint8_t> data = Bytes(1 << 16);
    {
        const QLTEST::AllocationFailure failing(1 << 15);
        EXPECT_FALSE(server->WriteAsync(data.data(), static_cast<uint32_t>(data.size())));
    }
    EXPECT_TRUE(ReportedOnce(L"029-005", L"pipe"));
    EXPECT_EQ(log.LinesWith({"level:WARNING", "function : \"QLCOMMON::NamedPipe::WriteAsync\""}).size(), 1u);

    ASSERT_TRUE(server->WriteAsync(data.data(), 4));
    EXPECT_EQ(raw.Receive(4), Bytes(4)) << "nothing of the failed write went, and the count did not move";
}

TEST_F(NamedPipeTest, SecondCreateOnOneEndFailsAndTheFirstKeepsWorking)
{
    const auto server = Server();
    EXPECT_FALSE(server->Create(L"other"));
    EXPECT_TRUE(ReportedOnce(L"029-001", L"other")) << "the name asked for";
    EXPECT_FALSE(fs::exists(SocketPath("other")));

    NamedPipe client;
    ASSERT_TRUE(client.Open(L"pipe"));
    EXPECT_TRUE(QLTEST::AcceptWithin(*server));
    EXPECT_EQ(server->Name(), L"pipe");
}

TEST_F(NamedPipeTest, ServerThatStopsCleanlyLeavesNothingInTheRuntimeFolder)
{
    auto listening = Server();
    auto connected = Server();
    NamedPipe client;
    ASSERT_TRUE(client.Open(L"pipe"));
    ASSERT_TRUE(QLTEST::AcceptWithin(*connected));
    EXPECT_FALSE(fs::is_empty(m_folder.Path()));

    connected.reset();
    listening->Close();
    EXPECT_TRUE(fs::is_empty(m_folder.Path())) << "no socket and no lock file once the last server end is gone";
    EXPECT_TRUE(m_errors.empty());
}

// A client that comes while the service has no descriptor to give it waits in
// the queue; the failure is reported once, with the pipe's name, however often
// the server tries, and the client is taken once a descriptor is free again.
TEST_F(NamedPipeTest, AcceptWithoutAFreeDescriptorIsReportedOnceAndTriedAgain)
{
    const auto server = Server();
    NamedPipe client;
    ASSERT_TRUE(client.Open(L"pipe"));
    {
        const QLTEST::DescriptorShortage shortage;
        for (int pass = 0; pass < 5; ++pass) {
            EXPECT_FALSE(server->Accept());
        }
    }
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find(L"029-002\""), std::wstring::npos) << m_errors[0];
    EXPECT_NE(m_errors[0].find(L"objectname : \"pipe\""), std::wstring::npos) << m_errors[0];
    EXPECT_NE(m_errors[0].find(L"Too many open files"), std::wstring::npos) << m_errors[0];
    m_errors.clear();
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));
    EXPECT_TRUE(m_errors.empty());
}

// Every connection costs the service a descriptor: one user gets a few places,
// and a place comes back when its connection goes.
TEST_F(NamedPipeTest, ClientsBeyondTheirUsersPlacesAreTurnedAway)
{
    std::vector<std::shared_ptr<NamedPipe>> served;
    std::vector<std::unique_ptr<NamedPipe>> clients;
    for (std::size_t i = 0; i < NamedPipe::kMaxClientsPerUser; ++i) {
        served.push_back(Server());
        clients.push_back(std::make_unique<NamedPipe>());
        ASSERT_TRUE(clients.back()->Open(L"pipe"));
        ASSERT_TRUE(QLTEST::AcceptWithin(*served.back()));
    }
    const auto next = Server();
    for (int i = 0; i < 3; ++i) {
        NamedPipe extra;
        ASSERT_TRUE(extra.Open(L"pipe"));
        EXPECT_FALSE(QLTEST::AcceptWithin(*next, std::chrono::milliseconds(200)));
        uint32_t available = 0;
        EXPECT_FALSE(extra.Peek(&available)) << "the connection was closed at once";
    }
    EXPECT_EQ(std::count_if(m_logs.begin(), m_logs.end(),
                            [](const std::wstring& line) { return line.find(L"turned away") != std::wstring::npos; }),
              1)
        << "said once, not for every client";

    served.front()->Close();
    NamedPipe again;
    ASSERT_TRUE(again.Open(L"pipe"));
    EXPECT_TRUE(QLTEST::AcceptWithin(*next));
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(NamedPipeTest, OperationsOnAnEndThatIsNotOpenFail)
{
    NamedPipe pipe;
    EXPECT_FALSE(pipe.Listen());
    EXPECT_TRUE(ReportedOnce(L"029-002", L""));
    uint8_t byte = 0;
    EXPECT_FALSE(pipe.Read(&byte, 1));
    EXPECT_TRUE(ReportedOnce(L"029-004", L""));
    EXPECT_FALSE(pipe.WriteAsync(&byte, 1));
    EXPECT_TRUE(ReportedOnce(L"029-005", L""));
    uint32_t available = 5;
    EXPECT_FALSE(pipe.Peek(&available));
    EXPECT_EQ(available, 0u);
    EXPECT_FALSE(pipe.Accept());
    EXPECT_TRUE(m_errors.empty());
    EXPECT_TRUE(m_logs.empty()) << "Peek without a pipe writes no line";

    // A server end that has no client yet is not a connection either.
    const auto server = Server();
    EXPECT_FALSE(server->Peek(&available));
    EXPECT_EQ(m_logs.size(), 1u);
}

TEST_F(NamedPipeTest, OpenWithoutServerFailsAtOnce)
{
    NamedPipe client;
    EXPECT_FALSE(client.Open(L"pipe"));
    EXPECT_TRUE(ReportedOnce(L"029-003", L"pipe"));
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(NamedPipeTest, NamesThatCouldLeaveTheFolderAreRefused)
{
    for (const std::wstring& name :
         std::vector<std::wstring>{L"", L"..", L"../pipe", L"a/b", L"a b", L"\u00e9", std::wstring(65, L'a')}) {
        NamedPipe server;
        EXPECT_FALSE(server.Create(name)) << name.size();
        EXPECT_TRUE(ReportedOnce(L"029-001", name));
        NamedPipe client;
        EXPECT_FALSE(client.Open(name));
        EXPECT_TRUE(ReportedOnce(L"029-003", name));
    }
    EXPECT_FALSE(fs::exists(m_folder.Path()) && !fs::is_empty(m_folder.Path()));
}

// The service makes a new end for every client; clients that come meanwhile wait
// for it instead of being turned away.
TEST_F(NamedPipeTest, ClientsWaitForTheNextServerEnd)
{
    auto first = Server();
    NamedPipe a;
    NamedPipe b;
    ASSERT_TRUE(a.Open(L"pipe"));
    ASSERT_TRUE(b.Open(L"pipe"));
    ASSERT_TRUE(QLTEST::AcceptWithin(*first));
    EXPECT_FALSE(first->Accept());

    const auto second = Server();
    ASSERT_TRUE(QLTEST::AcceptWithin(*second));

    const uint8_t fromA = 'a';
    const uint8_t fromB = 'b';
    ASSERT_TRUE(a.WriteAsync(&fromA, 1));
    ASSERT_TRUE(b.WriteAsync(&fromB, 1));
    uint8_t got = 0;
    ASSERT_TRUE(first->Read(&got, 1));
    EXPECT_EQ(got, 'a');
    ASSERT_TRUE(second->Read(&got, 1));
    EXPECT_EQ(got, 'b');

    first->Close();
    second->Close();
    EXPECT_FALSE(fs::exists(SocketPath())) << "the name goes with the last server end";
}

// Each Open is a new connection whose counts start at 0, matching the new server end.
TEST_F(NamedPipeTest, ReopenedClientStartsCountingAfresh)
{
    auto server = Server();
    NamedPipe client;
    ASSERT_TRUE(client.Open(L"pipe"));
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));
    const std::vector<uint8_t> three = Bytes(3);
    ASSERT_TRUE(client.WriteAsync(three.data(), 3));
    ASSERT_TRUE(client.WaitWrite());
    client.Close();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.Name().empty());

    server = Server();
    ASSERT_TRUE(client.Open(L"pipe"));
    ASSERT_TRUE(QLTEST::AcceptWithin(*server));
    ASSERT_TRUE(client.WriteAsync(three.data(), 3));
    std::vector<uint8_t> received(3);
    ASSERT_TRUE(server->Read(received.data(), 3));
    EXPECT_EQ(received, three);
}

// The tray talks only to a service of root or of its own user, so another user
// cannot pose as the service.
TEST_F(NamedPipeTest, ClientRefusesServerOfAnotherUser)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to run a server as another user";
    }
    const fs::path theirs = m_folder.Scratch() / "theirs";
    fs::create_directory(theirs);
    fs::permissions(theirs, fs::perms(0755));
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    QLPLATFORM::RuntimeFolder::Pin(theirs.string());

    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    QLTEST::ChildProcess server(
        [&] {
            ::close(ready[0]);
            ::close(done[1]);
            NamedPipe end;
            const char ok = end.Create(L"pipe") && end.Listen() ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1) {
                return 1;
            }
            char ignored = 0;
            return ::read(done[0], &ignored, 1) == 0 ? 0 : 2;
        },
        QLTEST::Identity{65534, 65534, {}});
    ::close(ready[1]);
    ::close(done[0]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);

    NamedPipe client;
    EXPECT_FALSE(client.Open(L"pipe"));
    EXPECT_TRUE(ReportedOnce(L"029-003", L"pipe"));
    EXPECT_EQ(client.LastError(), 5u);

    const auto openAs = [](uid_t uid) {
        QLTEST::ChildProcess other([] { return NamedPipe().Open(L"pipe") ? 0 : 1; }, QLTEST::Identity{uid, uid, {}});
        return other.Wait();
    };
    EXPECT_EQ(openAs(65534), 0) << "the server's own user";
    EXPECT_EQ(openAs(65533), 1) << "a third user";

    ::close(done[1]);
    EXPECT_EQ(server.Wait(), 0);
    QLPLATFORM::RuntimeFolder::Pin(m_folder.Path().string());
}

} // namespace
