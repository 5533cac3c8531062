#include "platform/RegistryStore.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

using QLPLATFORM::RegistryFile;
constexpr auto Dword = RegistryFile::Dword;

namespace fs = std::filesystem;
using QLPLATFORM::RegistryStore;

const char kKey[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server";

class RegistryStoreTest : public ::testing::Test {
protected:
    QLTEST::TempDir m_dir;
    std::string m_folder = (m_dir.Path() / "registry").string();
    fs::path m_file = m_dir.Path() / "registry" / "registry.reg";
};

TEST_F(RegistryStoreTest, ValuesOutliveTheStoreThatWroteThem)
{
    {
        RegistryStore store(m_folder);
        ASSERT_EQ(0, store.CreateKey(kKey));
        ASSERT_EQ(0, store.SetValue(kKey, "fDenyTSConnections", Dword(1)));
        ASSERT_EQ(0, store.SetValue(kKey, "Name", {QLPLATFORM::RegistryFile::TYPE_SZ, {'a', 0, 0, 0}}));
        ASSERT_EQ(0, store.SetValue(kKey, "fDenyTSConnections", Dword(0)));
    }
    RegistryStore::Value value;
    const RegistryStore reopened(m_folder);
    ASSERT_EQ(0, reopened.GetValue("system\\currentcontrolset\\control\\TERMINAL SERVER", "fdenytsconnections", value));
    EXPECT_EQ(Dword(0).data, value.data);
    ASSERT_EQ(0, reopened.GetValue(kKey, "Name", value));
    EXPECT_EQ(QLPLATFORM::RegistryFile::TYPE_SZ, value.type);
    EXPECT_EQ(0, reopened.KeyExists("SYSTEM\\CurrentControlSet")) << "parents are made with the key";

    const std::string text = QLTEST::FileContent(m_file);
    EXPECT_NE(std::string::npos, text.find("[SYSTEM\\CurrentControlSet\\Control\\Terminal Server]")) << text;
    EXPECT_NE(std::string::npos, text.find("\"fDenyTSConnections\"=dword:00000000")) << text;
    struct stat info {};
    ASSERT_EQ(0, stat(m_file.c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 07777) << "the machine's registry is readable by all";
    EXPECT_FALSE(fs::exists(m_dir.Path() / "registry" / "registry.reg.tmp"));
}

TEST_F(RegistryStoreTest, MissingKeysAndValuesAreReportedAndNothingIsMade)
{
    RegistryStore store(m_folder);
    RegistryStore::Value value;
    EXPECT_EQ(ENOENT, store.KeyExists(kKey));
    EXPECT_EQ(ENOENT, store.GetValue(kKey, "TSEnabled", value));
    EXPECT_EQ(ENOENT, store.SetValue(kKey, "TSEnabled", Dword(1)));
    EXPECT_FALSE(fs::exists(m_file));

    ASSERT_EQ(0, store.CreateKey(kKey));
    EXPECT_EQ(ENOENT, store.GetValue(kKey, "TSEnabled", value));
    EXPECT_EQ(0, store.CreateKey(kKey)) << "an existing key is no failure";
}

TEST_F(RegistryStoreTest, DeletingAKeyTakesItsSubtree)
{
    RegistryStore store(m_folder);
    ASSERT_EQ(0, store.CreateKey("A\\B\\C"));
    ASSERT_EQ(0, store.CreateKey("A\\BC"));
    ASSERT_EQ(0, store.SetValue("A\\B\\C", "v", Dword(7)));
    EXPECT_EQ(0, store.DeleteKey("a\\b"));
    EXPECT_EQ(ENOENT, store.KeyExists("A\\B\\C"));
    EXPECT_EQ(0, RegistryStore(m_folder).KeyExists("A\\BC"));
    EXPECT_EQ(ENOENT, store.DeleteKey("A\\B"));
}

TEST_F(RegistryStoreTest, MalformedNamesAreRefused)
{
    RegistryStore store(m_folder);
    RegistryStore::Value value;
    EXPECT_EQ(EINVAL, store.CreateKey("A\\\\B"));
    EXPECT_EQ(EINVAL, store.KeyExists(""));
    EXPECT_EQ(EINVAL, store.GetValue("A", "x\ny", value));
    EXPECT_EQ(EINVAL, store.SetValue("\\A", "x", Dword(1)));
    EXPECT_EQ(EINVAL, store.DeleteKey("A\\"));
}

TEST_F(RegistryStoreTest, AnUnreadableFileIsReportedAndNeverOverwritten)
{
    fs::create_directories(m_folder);
    const std::string garbage = "[A]\n\"x\"=not a value\n";
    std::ofstream(m_file) << garbage;
    RegistryStore store(m_folder);
    RegistryStore::Value value;
    EXPECT_EQ(EBADMSG, store.KeyExists("A"));
    EXPECT_EQ(EBADMSG, store.GetValue("A", "x", value));
    EXPECT_EQ(EBADMSG, store.CreateKey("B"));
    EXPECT_EQ(EBADMSG, store.SetValue("A", "x", Dword(1)));
    EXPECT_EQ(garbage, QLTEST::FileContent(m_file));

    fs::resize_file(m_file, 9UL * 1024 * 1024);
    EXPECT_EQ(EFBIG, store.KeyExists("A"));
}

TEST_F(RegistryStoreTest, ThreadsWritingAtOnceLoseNothing)
{
    constexpr int kThreads = 8;
    constexpr int kWrites = 20;
    ASSERT_EQ(0, RegistryStore(m_folder).CreateKey(kKey));
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            RegistryStore store(m_folder); // each its own, as separate callers have
            for (int i = 0; i < kWrites; ++i) {
                EXPECT_EQ(0, store.SetValue(kKey, "t" + std::to_string(t) + "-" + std::to_string(i),
                                            Dword(static_cast<uint32_t>(t * 1000 + i))));
                RegistryStore::Value mine;
                EXPECT_EQ(0, store.GetValue(kKey, "t" + std::to_string(t) + "-0", mine));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const RegistryStore store(m_folder);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kWrites; ++i) {
            RegistryStore::Value value;
            ASSERT_EQ(0, store.GetValue(kKey, "t" + std::to_string(t) + "-" + std::to_string(i), value));
            EXPECT_EQ(Dword(static_cast<uint32_t>(t * 1000 + i)).data, value.data);
        }
    }
}

TEST_F(RegistryStoreTest, ProcessesWritingAtOnceLoseNothing)
{
    constexpr int kWrites = 30;
    ASSERT_EQ(0, RegistryStore(m_folder).CreateKey(kKey));
    const auto writeAll = [&](const std::string& prefix) {
        RegistryStore store(m_folder);
        bool ok = true;
        for (int i = 0; i < kWrites; ++i) {
            ok = store.SetValue(kKey, prefix + std::to_string(i), Dword(static_cast<uint32_t>(i))) == 0 && ok;
        }
        return ok;
    };
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        _exit(writeAll("child") ? 0 : 1);
    }
    EXPECT_TRUE(writeAll("parent"));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));

    const RegistryStore store(m_folder);
    for (const char* prefix : {"child", "parent"}) {
        for (int i = 0; i < kWrites; ++i) {
            RegistryStore::Value value;
            EXPECT_EQ(0, store.GetValue(kKey, prefix + std::to_string(i), value)) << prefix << i;
        }
    }
}

} // namespace
