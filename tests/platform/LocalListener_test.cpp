#include "platform/LocalListener.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LocalAddress.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::LocalListener;
using QLPLATFORM::UniqueFd;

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
    std::shared_ptr<LocalListener> first = LocalListener::Acquire(Folder(), "name");
    ASSERT_TRUE(first);
    std::shared_ptr<LocalListener> second = LocalListener::Acquire(Folder(), "name");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->Path(), SocketPath());

    struct stat info {};
    ASSERT_EQ(::lstat(SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0666u) << "every user may connect; requests are judged one by one";

    EXPECT_FALSE(first->Accept().IsValid()) << "nobody waits: no blocking";
    ASSERT_TRUE(Connects(SocketPath()));
    EXPECT_TRUE(second->Accept().IsValid());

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

    const std::shared_ptr<LocalListener> listener = LocalListener::Acquire(Folder(), "name");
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
        const std::shared_ptr<LocalListener> held = LocalListener::Acquire(Folder(), "name");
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

    EXPECT_FALSE(LocalListener::Acquire(Folder(), "name"));
    EXPECT_TRUE(Connects(SocketPath())) << "the other process still serves";

    releaseWrite.Reset();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_TRUE(LocalListener::Acquire(Folder(), "name")) << "free again once that process let go";
}

TEST_F(LocalListenerTest, PathTooLongForASocketIsRefused)
{
    EXPECT_FALSE(LocalListener::Acquire(Folder(), std::string(200, 'a')));
}

} // namespace
