#include "platform/LocalStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>

#include "platform/LocalListener.h"
#include "platform/PeerCredentials.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/TempDir.h"

namespace {

using QLPLATFORM::LocalListener;
using QLPLATFORM::LocalStream;

constexpr std::size_t kPathRoom = sizeof(sockaddr_un::sun_path) - 1;

TEST(LocalStream, FitsOnlyPathsThatCanNameASocket)
{
    const struct {
        std::string path;
        bool fits;
    } cases[] = {
        {"/run/tvclient/tv_agent_gui_msg_from_svc", true},
        {"/" + std::string(kPathRoom - 1, 'a'), true},
        {"/" + std::string(kPathRoom, 'a'), false},
        {"", false},
        {std::string("/tmp/a\0b", 8), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalStream::Fits(c.path), c.fits) << c.path.size();
    }
}

class LocalStreamTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return (m_dir.Path() / name).string(); }

    QLTEST::TempDir m_dir;
};

TEST_F(LocalStreamTest, ConnectsWithoutWaitingAndSeesTheServersUser)
{
    const std::shared_ptr<LocalListener> listener = LocalListener::Acquire(m_dir.Path().string(), "pipe", {4, 4});
    ASSERT_TRUE(listener);
    LocalStream client;
    ASSERT_EQ(client.Open(), 0);
    EXPECT_TRUE(::fcntl(client.Handle(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(::fcntl(client.Handle(), F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(client.Connect(Path("pipe")), 0);

    const std::optional<QLPLATFORM::PeerCredentials> server = QLPLATFORM::PeerCredentials::OfSocket(client.Handle());
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->IsRootOrOwnUser());

    LocalListener::Arrival arrival = listener->Accept();
    ASSERT_EQ(arrival.kind, LocalListener::Arrival::Kind::Client);
    const LocalStream accepted(std::move(arrival.stream));
    char buffer[8];
    EXPECT_TRUE(accepted.Receive(buffer, sizeof(buffer)).WouldBlock()) << "an accepted end does not wait";
    ASSERT_EQ(client.Send("ping", 4).count, 4);
    ASSERT_NE(accepted.Wait(LocalStream::kReadable, LocalStream::Clock::now() + std::chrono::seconds(30)).events, 0u);
    ASSERT_EQ(accepted.Receive(buffer, sizeof(buffer)).count, 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
}

TEST_F(LocalStreamTest, ConnectFailuresGiveTheirErrno)
{
    std::ofstream(Path("file")) << "not a socket";
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {Path("missing"), ENOENT},
        {Path("file"), ECONNREFUSED},
        {"/" + std::string(kPathRoom, 'a'), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        LocalStream client;
        ASSERT_EQ(client.Open(), 0);
        EXPECT_EQ(client.Connect(c.path), c.error) << c.path;
    }
    EXPECT_EQ(LocalStream().Connect(Path("missing")), EBADF);
}

TEST(LocalStream, FailedOpenHoldsNoSocket)
{
    const QLTEST::DescriptorShortage shortage;
    LocalStream client;
    EXPECT_EQ(client.Open(), EMFILE);
    EXPECT_FALSE(client.IsValid());
}

} // namespace
