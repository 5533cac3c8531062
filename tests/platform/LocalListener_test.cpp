#include "platform/LocalListener.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/LocalAddress.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::LocalListener;
using QLPLATFORM::UniqueFd;
using Kind = LocalListener::Arrival::Kind;

constexpr LocalListener::Places kPlaces{3, 2};

bool Connects(const std::string& path)
{
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const std::optional<sockaddr_un> address = QLPLATFORM::LocalAddress::Of(path);
    return address && ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
}

class LocalListenerTest : public testing::Test {
protected:
    std::string Folder() const { return m_dir.Path().string(); }
    std::string SocketPath() const { return (m_dir.Path() / "name").string(); }

    QLTEST::TempDir m_dir;
};

TEST_F(LocalListenerTest, OneSocketPerNameSharedInTheProcessAndGoneWithTheLastUser)
{
    std::shared_ptr<LocalListener> first = LocalListener::Acquire(Folder(), "name", kPlaces);
    ASSERT_TRUE(first);
    std::shared_ptr<LocalListener> second = LocalListener::Acquire(Folder(), "name", kPlaces);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->Path(), SocketPath());

    struct stat info {};
    ASSERT_EQ(::lstat(SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0666u) << "every user may connect; requests are judged one by one";

    EXPECT_EQ(first->Accept().kind, Kind::None) << "nobody waits: no blocking";
    ASSERT_TRUE(Connects(SocketPath()));
    const LocalListener::Arrival arrival = second->Accept();
    EXPECT_EQ(arrival.kind, Kind::Client);
    EXPECT_TRUE(arrival.stream.IsValid());
    ASSERT_TRUE(arrival.peer);
    EXPECT_EQ(arrival.peer->Uid(), ::geteuid());

    first.reset();
    EXPECT_TRUE(fs::exists(SocketPath()));
    second.reset();
    EXPECT_FALSE(fs::exists(SocketPath()));
    EXPECT_FALSE(Connects(SocketPath()));
}

TEST_F(LocalListenerTest, SocketLeftBehindIsReplaced)
{
    {
        const UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        const std::optional<sockaddr_un> address = QLPLATFORM::LocalAddress::Of(SocketPath());
        ASSERT_EQ(::bind(stale.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)), 0);
    }
    ASSERT_TRUE(fs::exists(SocketPath()));
    ASSERT_FALSE(Connects(SocketPath()));

    const std::shared_ptr<LocalListener> listener = LocalListener::Acquire(Folder(), "name", kPlaces);
    ASSERT_TRUE(listener);
    EXPECT_TRUE(Connects(SocketPath()));
}

// A second service of the same name must not take the name from the running one.
TEST_F(LocalListenerTest, NameServedByAnotherProcessIsNotTaken)
{
    int signal[2];
    ASSERT_EQ(::pipe(signal), 0);
    UniqueFd readEnd(signal[0]);
    UniqueFd writeEnd(signal[1]);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    UniqueFd releaseRead(release[0]);
    UniqueFd releaseWrite(release[1]);

    QLTEST::ChildProcess other([&] {
        const std::shared_ptr<LocalListener> held = LocalListener::Acquire(Folder(), "name", kPlaces);
        const char ready = held ? 1 : 0;
        if (::write(writeEnd.Get(), &ready, 1) != 1) {
            return 1;
        }
        releaseWrite.Reset();
        char ignored = 0;
        return ::read(releaseRead.Get(), &ignored, 1) == 0 ? 0 : 2; // until the test lets go
    });
    writeEnd.Reset();
    releaseRead.Reset();
    char ready = 0;
    ASSERT_EQ(::read(readEnd.Get(), &ready, 1), 1);
    ASSERT_EQ(ready, 1);

    EXPECT_FALSE(LocalListener::Acquire(Folder(), "name", kPlaces));
    EXPECT_TRUE(Connects(SocketPath())) << "the other process still serves";
    EXPECT_TRUE(fs::exists(SocketPath() + ".lock")) << "a refused server leaves the lock of the live one alone";

    releaseWrite.Reset();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_FALSE(fs::exists(SocketPath() + ".lock")) << "that process's clean stop took its lock file away";
    EXPECT_TRUE(LocalListener::Acquire(Folder(), "name", kPlaces)) << "free again once that process let go";
}

TEST_F(LocalListenerTest, LockFileGoesWithTheSocketOnACleanStop)
{
    std::shared_ptr<LocalListener> listener = LocalListener::Acquire(Folder(), "name", kPlaces);
    ASSERT_TRUE(listener);
    EXPECT_TRUE(fs::exists(SocketPath() + ".lock")) << "the name is held while served";
    listener.reset();
    EXPECT_TRUE(fs::is_empty(m_dir.Path())) << "neither the socket nor its lock file is left behind";

    // Served and left again, as at every run of the service: nothing piles up.
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(LocalListener::Acquire(Folder(), "name", kPlaces));
    }
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

// A process that ended without its clean-up left its socket and lock file; the
// next server of the name takes both over and leaves nothing at its own stop.
TEST_F(LocalListenerTest, LockFileOfAnEndedProcessIsTakenOver)
{
    QLTEST::ChildProcess crashed([&] {
        // Never released: the process ends as if it had crashed.
        static auto* held = new std::shared_ptr<LocalListener>(LocalListener::Acquire(Folder(), "name", kPlaces));
        return *held ? 0 : 1;
    });
    ASSERT_EQ(crashed.Wait(), 0);
    ASSERT_TRUE(fs::exists(SocketPath() + ".lock"));
    ASSERT_TRUE(fs::exists(SocketPath()));
    ASSERT_FALSE(Connects(SocketPath()));

    std::shared_ptr<LocalListener> listener = LocalListener::Acquire(Folder(), "name", kPlaces);
    ASSERT_TRUE(listener);
    EXPECT_TRUE(Connects(SocketPath()));
    listener.reset();
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

// A connection that stays open, as a client holds it.
UniqueFd Connection(const std::string& path)
{
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const std::optional<sockaddr_un> address = QLPLATFORM::LocalAddress::Of(path);
    if (!address || ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        return UniqueFd();
    }
    return socket;
}

bool ClosedByServer(const UniqueFd& socket)
{
    char byte = 0;
    return ::recv(socket.Get(), &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(LocalListenerTest, ClientsBeyondTheirUsersPlacesAreClosedAndPlacesComeBack)
{
    const std::shared_ptr<LocalListener> listener = LocalListener::Acquire(Folder(), "name", kPlaces);
    ASSERT_TRUE(listener);
    std::vector<UniqueFd> clients;
    std::vector<LocalListener::Arrival> served;
    for (std::size_t i = 0; i < kPlaces.perUser; ++i) {
        clients.push_back(Connection(SocketPath()));
        ASSERT_TRUE(clients.back().IsValid());
    }
    for (std::size_t i = 0; i < kPlaces.perUser; ++i) {
        served.push_back(listener->Accept());
        EXPECT_EQ(served.back().kind, Kind::Client);
    }
    EXPECT_EQ(listener->ClientCount(), kPlaces.perUser);

    const UniqueFd third = Connection(SocketPath());
    ASSERT_TRUE(third.IsValid());
    const LocalListener::Arrival refused = listener->Accept();
    EXPECT_EQ(refused.kind, Kind::Refused);
    ASSERT_TRUE(refused.peer);
    EXPECT_EQ(refused.peer->Uid(), ::geteuid());
    EXPECT_FALSE(refused.stream.IsValid());
    EXPECT_TRUE(ClosedByServer(third));
    EXPECT_EQ(listener->ClientCount(), kPlaces.perUser);

    // The server lets one go: its place serves the next client.
    served.pop_back();
    EXPECT_EQ(listener->ClientCount(), kPlaces.perUser - 1);
    const UniqueFd fourth = Connection(SocketPath());
    ASSERT_TRUE(fourth.IsValid());
    EXPECT_EQ(listener->Accept().kind, Kind::Client) << "taken, and let go with the arrival";
    EXPECT_EQ(listener->ClientCount(), kPlaces.perUser - 1);
}

TEST_F(LocalListenerTest, OtherUsersGetPlacesUntilThoseOfTheListenerAreTaken)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to connect as other users";
    }
    std::filesystem::permissions(m_dir.Path(), fs::perms(0755));
    const std::shared_ptr<LocalListener> listener = LocalListener::Acquire(Folder(), "name", kPlaces);
    ASSERT_TRUE(listener);
    std::vector<LocalListener::Arrival> served;
    std::vector<uid_t> refusedUsers;
    // Three users, one connection each, then a fourth: the listener has three places.
    for (uid_t uid : {61001u, 61002u, 61003u, 61004u}) {
        QLTEST::ChildProcess client([&] { return Connects(SocketPath()) ? 0 : 1; }, QLTEST::Identity{uid, uid, {}});
        ASSERT_EQ(client.Wait(), 0);
        LocalListener::Arrival arrival = listener->Accept();
        ASSERT_TRUE(arrival.peer);
        EXPECT_EQ(arrival.peer->Uid(), uid);
        if (arrival.kind == Kind::Client) {
            served.push_back(std::move(arrival));
        } else {
            EXPECT_EQ(arrival.kind, Kind::Refused);
            refusedUsers.push_back(uid);
        }
    }
    EXPECT_EQ(served.size(), kPlaces.total);
    EXPECT_EQ(refusedUsers, std::vector<uid_t>{61004u});
}

TEST_F(LocalListenerTest, AcceptWithoutAFreeDescriptorFailsAndTheClientStaysQueued)
{
    const std::shared_ptr<LocalListener> listener = LocalListener::Acquire(Folder(), "name", kPlaces);
    ASSERT_TRUE(listener);
    const UniqueFd waiting = Connection(SocketPath());
    ASSERT_TRUE(waiting.IsValid());
    {
        const QLTEST::DescriptorShortage shortage;
        const LocalListener::Arrival arrival = listener->Accept();
        EXPECT_EQ(arrival.kind, Kind::Failed);
        EXPECT_EQ(arrival.error, EMFILE);
    }
    const LocalListener::Arrival later = listener->Accept();
    EXPECT_EQ(later.kind, Kind::Client);
    EXPECT_FALSE(ClosedByServer(waiting));
}

// A client watching for the name, as a tray program does while the service
// starts, can connect as soon as it sees it: the name never stands for a
// socket that does not listen yet.
TEST_F(LocalListenerTest, NameAppearsOnlyOnceItListens)
{
    for (int round = 0; round < 1000; ++round) {
        std::atomic<bool> stop{false};
        std::thread watcher;
        bool connected = false;
        watcher = std::thread([&] {
            while (!stop && !fs::exists(SocketPath())) {
            }
            connected = stop || Connects(SocketPath());
        });
        std::shared_ptr<LocalListener> listener = LocalListener::Acquire(Folder(), "name", kPlaces);
        ASSERT_TRUE(listener);
        stop = true;
        watcher.join();
        ASSERT_TRUE(connected) << "round " << round;
        EXPECT_FALSE(fs::exists(SocketPath() + "~"));
    }
}

TEST_F(LocalListenerTest, PathTooLongForASocketIsRefused)
{
    EXPECT_FALSE(LocalListener::Acquire(Folder(), std::string(200, 'a'), kPlaces));
}

} // namespace
