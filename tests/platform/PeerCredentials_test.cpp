#include "platform/PeerCredentials.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/LocalAddress.h"
#include "platform/LocalListener.h"
#include "platform/RuntimeFolder.h"
#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PipeFolder.h"

namespace {

using QLPLATFORM::PeerCredentials;

TEST(PeerCredentials, SocketPairShowsThisProcess)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const QLPLATFORM::UniqueFd a(ends[0]);
    const QLPLATFORM::UniqueFd b(ends[1]);

    const std::optional<PeerCredentials> peer = PeerCredentials::OfSocket(a.Get());
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->Uid(), ::geteuid());
    EXPECT_EQ(peer->Gid(), ::getegid());
    EXPECT_EQ(peer->Pid(), ::getpid());
    std::vector<gid_t> own(static_cast<std::size_t>(::getgroups(0, nullptr)));
    own.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(own.size()), own.data())));
    for (gid_t group : own) {
        EXPECT_TRUE(peer->IsMemberOf(group)) << group;
    }
}

TEST(PeerCredentials, NotASocketHasNone)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const QLPLATFORM::UniqueFd a(ends[0]);
    const QLPLATFORM::UniqueFd b(ends[1]);
    EXPECT_FALSE(PeerCredentials::OfSocket(a.Get()));
}

TEST(PeerCredentials, MembershipIsPrimaryOrSupplementary)
{
    const PeerCredentials who(1000, 100, {20, 30});
    EXPECT_TRUE(who.IsMemberOf(100));
    EXPECT_TRUE(who.IsMemberOf(30));
    EXPECT_FALSE(who.IsMemberOf(1000));
    EXPECT_FALSE(who.IsMemberOf(0));
}

TEST(PeerCredentials, OnlyRootOrOurOwnUserIsRootOrOwnUser)
{
    const uid_t self = ::geteuid();
    const uid_t stranger = self == 0 ? 65534 : (self == 65534 ? 65533 : 65534);
    EXPECT_TRUE(PeerCredentials(0, 0, {}).IsRootOrOwnUser());
    EXPECT_TRUE(PeerCredentials(self, 100, {}).IsRootOrOwnUser());
    EXPECT_FALSE(PeerCredentials(stranger, 0, {0}).IsRootOrOwnUser()) << "a group of root does not count";
}

// The server learns the identity the client had when it connected: user, primary
// group and every supplementary group.
TEST(PeerCredentials, ClientUnderAnotherUserIsSeenAsThatUser)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    const QLTEST::PipeFolder folder;
    const std::optional<std::string> runtime = QLPLATFORM::RuntimeFolder::ForServer();
    ASSERT_TRUE(runtime);
    const std::shared_ptr<QLPLATFORM::LocalListener> listener =
        QLPLATFORM::LocalListener::Acquire(*runtime, "peer", {1, 1});
    ASSERT_TRUE(listener);

    const QLTEST::Identity who{65534, 65533, {4242, 4343}};
    QLTEST::ChildProcess client(
        [&] {
            const QLPLATFORM::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
            const std::optional<sockaddr_un> address = QLPLATFORM::LocalAddress::Of(listener->Path());
            if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
                return 1;
            }
            char byte = 0;
            return ::recv(socket.Get(), &byte, 1, 0) == 0 ? 0 : 2; // until the server is done
        },
        who);

    QLPLATFORM::UniqueFd accepted;
    for (int i = 0; i < 10000 && !accepted.IsValid(); ++i) {
        accepted = listener->Accept().stream;
        if (!accepted.IsValid()) {
            ::usleep(1000);
        }
    }
    ASSERT_TRUE(accepted.IsValid());
    const std::optional<PeerCredentials> peer = PeerCredentials::OfSocket(accepted.Get());
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->Uid(), who.uid);
    EXPECT_EQ(peer->Gid(), who.gid);
    EXPECT_TRUE(peer->IsMemberOf(4242));
    EXPECT_TRUE(peer->IsMemberOf(4343));
    EXPECT_FALSE(peer->IsMemberOf(0));
    accepted.Reset();
    EXPECT_EQ(client.Wait(), 0);
}

} // namespace
