#include "platform/WriteAccess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/AcceptWithin.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PipeFolder.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace {

namespace fs = std::filesystem;
using namespace QLCOMMON;
using QLTEST::Identity;

constexpr gid_t kGroup = 4242;
const Identity kNobody{65534, 65534, {}};
const Identity kGroupMember{65533, 65533, {kGroup}};
const Identity kPrimaryGroupMember{65533, kGroup, {}};
const Identity kRoot{0, 0, {}};

// What stands at the settings path: a file, a folder, or nothing (in a folder of
// that owner and mode).
enum class Entry { File, Folder, Missing };

struct Case {
    const char* name;
    Entry entry;
    uid_t owner;
    gid_t group;
    mode_t mode;
    Identity client;
    bool permitted;
};

const Case kCases[] = {
    {"owner_with_write_bit", Entry::File, 65534, 65534, 0600, kNobody, true},
    {"owner_judged_by_owner_bits_alone", Entry::File, 65534, 65534, 0066, kNobody, false},
    {"supplementary_group_member", Entry::File, 0, kGroup, 0660, kGroupMember, true},
    {"primary_group_member", Entry::File, 0, kGroup, 0620, kPrimaryGroupMember, true},
    {"group_without_write_bit", Entry::File, 0, kGroup, 0640, kGroupMember, false},
    {"other_without_write_bit", Entry::File, 0, 0, 0644, kNobody, false},
    {"other_with_write_bit", Entry::File, 0, 0, 0646, kNobody, true},
    {"root_always", Entry::File, 65534, 65534, 0000, kRoot, true},
    {"folder_is_not_a_file", Entry::Folder, 0, 0, 0777, kNobody, false},
    {"missing_in_folder_group_may_write", Entry::Missing, 0, kGroup, 0770, kGroupMember, true},
    {"missing_in_folder_other_may_not_write", Entry::Missing, 0, 0, 0755, kNobody, false},
    {"missing_in_folder_writable_not_searchable", Entry::Missing, 0, 0, 0776, kNobody, false},
};

// What the client process can really do, found by trying as that user: open the
// existing entry for writing (never creating), or, when it is missing, write and
// search its folder.
bool ReallyMayWrite(const fs::path& path)
{
    if (::access(path.c_str(), F_OK) != 0) {
        return ::access(path.parent_path().c_str(), W_OK | X_OK) == 0;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

class WriteAccessTest : public testing::TestWithParam<Case> {
protected:
    // The settings file of the case, in a folder of its own inside the scratch folder.
    fs::path MakeEntry(const Case& c)
    {
        const fs::path folder = m_folder.Scratch() / c.name;
        fs::path path = folder / "tvcln.cfg";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0755));
        fs::path owned = folder;
        if (c.entry == Entry::File) {
            std::ofstream(path) << "x";
            owned = path;
        } else if (c.entry == Entry::Folder) {
            fs::create_directory(path);
            owned = path;
        }
        EXPECT_EQ(::chown(owned.c_str(), c.owner, c.group), 0);
        EXPECT_EQ(::chmod(owned.c_str(), c.mode), 0);
        return path;
    }

    QLTEST::PipeFolder m_folder;
};

// A real client under the case's identity connects; the server judges it from the
// connection alone, and the client tells what it really can do.
TEST_P(WriteAccessTest, ServerJudgesClientAsTheKernelWould)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to run clients as other users";
    }
    const Case& c = GetParam();
    const fs::path path = MakeEntry(c);

    const auto server = std::make_shared<NamedPipe>();
    ASSERT_TRUE(server->Create(L"permission"));
    ASSERT_TRUE(server->Listen());

    QLTEST::ChildProcess client(
        [&] {
            const auto pipe = std::make_shared<NamedPipe>();
            if (!pipe->Open(L"permission")) {
                return 1;
            }
            SVC_UI_PRTCL::ResponsePermission truth;
            truth.result = 0;
            truth.flags[0] = ReallyMayWrite(path);
            return SVC_UI_PRTCL::WriteMessage(truth, pipe, false) ? 0 : 2;
        },
        c.client);

    ASSERT_TRUE(QLTEST::AcceptWithin(*server));
    ASSERT_TRUE(server->Peer());
    EXPECT_EQ(server->Peer()->Uid(), c.client.uid);
    EXPECT_EQ(server->ClientMayWrite(path.wstring()), c.permitted);

    std::unique_ptr<SVC_UI_PRTCL::MsgBase> message;
    ASSERT_EQ(SVC_UI_PRTCL::ReadMessage(server, message), 0);
    const auto* truth = dynamic_cast<SVC_UI_PRTCL::ResponsePermission*>(message.get());
    ASSERT_NE(truth, nullptr);
    EXPECT_EQ(truth->flags[0], c.permitted) << "the expectation itself is wrong";
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_TRUE(c.entry != Entry::Missing || !fs::exists(path)) << "the test never creates the file";
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteAccessTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(WriteAccess, NothingToJudgeWithoutPathOrClient)
{
    EXPECT_FALSE(QLPLATFORM::WriteAccess::MayOpenForWriting("", QLPLATFORM::PeerCredentials(1000, 1000, {})));
    const NamedPipe unconnected;
    EXPECT_FALSE(unconnected.ClientMayWrite(L"/tmp"));
}

} // namespace
