#include "platform/PeerFileAccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/PipeFolder.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::PeerCredentials;
using QLPLATFORM::PeerFileAccess;

constexpr gid_t kGroup = 4242;
const PeerCredentials kNobody(65534, 65534, {});
const PeerCredentials kGroupMember(65533, 65533, {kGroup});
const PeerCredentials kRoot(0, 0, {});

// What stands at the settings path, in a folder of the given mode.
enum class Entry { File, Missing, Link, Fifo, Folder };

struct Case {
    const char* name;
    Entry entry;
    uid_t owner;
    gid_t group;
    mode_t mode;
    mode_t folderMode;
    const PeerCredentials* who;
    bool permitted;
};

const Case kCases[] = {
    {"owner_with_write_bit", Entry::File, 65534, 65534, 0600, 0755, &kNobody, true},
    {"owner_judged_by_owner_bits_alone", Entry::File, 65534, 65534, 0066, 0755, &kNobody, false},
    {"supplementary_group_member", Entry::File, 0, kGroup, 0660, 0755, &kGroupMember, true},
    {"group_without_write_bit", Entry::File, 0, kGroup, 0640, 0755, &kGroupMember, false},
    {"other_without_write_bit", Entry::File, 0, 0, 0644, 0755, &kNobody, false},
    {"other_with_write_bit", Entry::File, 0, 0, 0646, 0755, &kNobody, true},
    {"folder_not_searchable", Entry::File, 0, 0, 0666, 0700, &kNobody, false},
    {"root_may_write_any_file", Entry::File, 65534, 65534, 0000, 0700, &kRoot, true},
    {"missing_file_even_for_root", Entry::Missing, 0, 0, 0, 0777, &kRoot, false},
    {"missing_file_in_writable_folder", Entry::Missing, 0, 0, 0, 0777, &kNobody, false},
    {"link_is_not_followed", Entry::Link, 0, 0, 0666, 0755, &kRoot, false},
    {"fifo_is_not_a_settings_file", Entry::Fifo, 0, 0, 0666, 0755, &kRoot, false},
    {"folder_is_not_a_settings_file", Entry::Folder, 0, 0, 0777, 0755, &kRoot, false},
};

class PeerFileAccessTest : public testing::TestWithParam<Case> {
protected:
    fs::path MakeEntry(const Case& c)
    {
        const fs::path folder = m_folder.Scratch() / c.name;
        fs::create_directory(folder);
        ::chmod(folder.c_str(), c.folderMode);
        fs::path path = folder / "tvcln.cfg";
        switch (c.entry) {
        case Entry::File:
            std::ofstream(path) << "Name = bob\n";
            break;
        case Entry::Link:
            std::ofstream(folder / "real.cfg") << "Name = bob\n";
            ::chmod((folder / "real.cfg").c_str(), c.mode);
            fs::create_symlink(folder / "real.cfg", path);
            return path;
        case Entry::Fifo:
            ::mkfifo(path.c_str(), c.mode);
            break;
        case Entry::Folder:
            fs::create_directory(path);
            break;
        case Entry::Missing:
            return path;
        }
        EXPECT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        ::chmod(path.c_str(), c.mode);
        return path;
    }

    QLTEST::PipeFolder m_folder;
};

TEST_P(PeerFileAccessTest, JudgedAsThePeer)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root judges as another user";
    }
    const Case& c = GetParam();
    const fs::path path = MakeEntry(c);
    EXPECT_EQ(PeerFileAccess::MayOpenForWriting(path.string(), *c.who), c.permitted);
    EXPECT_EQ(c.entry == Entry::Missing, !fs::exists(fs::symlink_status(path))) << "the test created the file";
    // The judging thread's identity did not reach this one.
    std::ofstream probe(m_folder.Scratch() / "probe");
    EXPECT_TRUE(probe.good());
}

INSTANTIATE_TEST_SUITE_P(Cases, PeerFileAccessTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& value) { return std::string(value.param.name); });

TEST(PeerFileAccessAsUser, OnlyThePeerOfOurOwnUserWithOurOwnAccess)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to run a service of another user";
    }
    QLTEST::PipeFolder folder;
    const fs::path own = folder.Scratch() / "own.cfg";
    const fs::path readOnly = folder.Scratch() / "read-only.cfg";
    std::ofstream(own) << "Name = bob\n";
    std::ofstream(readOnly) << "Name = bob\n";
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(readOnly.c_str(), 65534, 65534), 0);
    ::chmod(own.c_str(), 0666);
    ::chmod(readOnly.c_str(), 0444);
    // A service of user 65534: its own user may write its file; another user
    // may not, though the file's mode would let him.
    QLTEST::ChildProcess service(
        [&] {
            const bool ownUser = PeerFileAccess::MayOpenForWriting(own.string(), kNobody);
            const bool otherUser = PeerFileAccess::MayOpenForWriting(own.string(), kGroupMember);
            const bool readOnlyFile = PeerFileAccess::MayOpenForWriting(readOnly.string(), kNobody);
            return ownUser && !otherUser && !readOnlyFile ? 0 : 1;
        },
        QLTEST::Identity{65534, 65534, {}});
    EXPECT_EQ(service.Wait(), 0);
}

} // namespace
