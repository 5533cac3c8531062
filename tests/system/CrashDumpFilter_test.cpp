#include "win-common/system/CrashDumpFilter.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "generated/QLVersion.h"
#include "platform/PrivateTempFolder.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"
#include "win-common/log/LogHooks.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::PrivateTempFolder;

// Opaque to the compiler, so that the crashes below are real faults. The
// store goes into the first page, which is never mapped, rather than to
// address 0: a sanitizer build stops a null store before it is made, and the
// fault would never come.
volatile uintptr_t g_unmapped = 16;
volatile bool g_forever = true;
int g_hookPipe = -1;

void WriteUnmapped()
{
    *reinterpret_cast<volatile int*>(g_unmapped) = 1; // NOLINT(performance-no-int-to-ptr): the crash is the point
}

int Recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return g_forever ? Recurse(depth + 1) + frame[0] : 0;
}

void OverflowTheStack()
{
    Recurse(0);
}

void WriteUnmappedOnAnotherThread()
{
    std::thread(WriteUnmapped).join();
}

void Abort()
{
    std::abort();
}

void RaiseBus()
{
    raise(SIGBUS);
}

// The hook as a crash handler may run it: straight writes to a pipe.
void ReportHook(const std::wstring& path)
{
    write(g_hookPipe, "hook:", 5);
    for (const wchar_t c : path) {
        const char byte = static_cast<char>(c);
        write(g_hookPipe, &byte, 1);
    }
}

struct ChildEnd {
    pid_t pid = -1;
    int status = 0;
    std::string hookSaw;
};

// Runs `crash` in a child process that installed the filter first.
ChildEnd RunCrashingChild(const PrivateTempFolder& folder, void (*crash)())
{
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    ChildEnd end;
    end.pid = fork();
    if (end.pid == 0) {
        close(fds[0]);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        g_hookPipe = fds[1];
        QLCOMMON::CrashDumpHook = ReportHook;
        if (!QLCOMMON::InstallCrashDumpFilter(L"tv-agent.dmp", folder)) {
            _exit(3);
        }
        crash();
        _exit(4);
    }
    close(fds[1]);
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        end.hookSaw.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    waitpid(end.pid, &end.status, 0);
    return end;
}

class CrashDumpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QLCOMMON::UninstallCrashDumpFilter();
        QLCOMMON::CrashDumpHook = nullptr;
    }

    std::string DumpPath() const { return m_folder.Path() + "/tv-agent.dmp"; }

    QLTEST::TempDir m_base;
    PrivateTempFolder m_folder{m_base.Path().string()};
};

TEST_F(CrashDumpTest, ACrashedChildLeavesItsDumpAndDiesOfItsSignal)
{
    const struct {
        const char* what;
        void (*crash)();
        int signal;
        const char* signalLine;
        bool hasAddress;
    } cases[] = {
        {"unmapped write", WriteUnmapped, SIGSEGV, "signal: 11 SIGSEGV\n", true},
        {"stack overflow", OverflowTheStack, SIGSEGV, "signal: 11 SIGSEGV\n", true},
        {"unmapped write on another thread", WriteUnmappedOnAnotherThread, SIGSEGV, "signal: 11 SIGSEGV\n", true},
        {"abort", Abort, SIGABRT, "signal: 6 SIGABRT\n", false},
        {"raised SIGBUS", RaiseBus, SIGBUS, "signal: 7 SIGBUS\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(DumpPath());
        const ChildEnd end = RunCrashingChild(m_folder, c.crash);
        ASSERT_GT(end.pid, 0);
        ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit status " << WEXITSTATUS(end.status);
        EXPECT_EQ(c.signal, WTERMSIG(end.status));
        EXPECT_EQ("hook:" + DumpPath(), end.hookSaw);

        struct stat info {};
        ASSERT_EQ(0, lstat(DumpPath().c_str(), &info));
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(0600u, info.st_mode & 07777);
        const std::string report = QLTEST::FileContent(DumpPath());
        EXPECT_EQ(0u, report.find("tv_agent crash report\nversion: " QL_VERSION_TEXT "\n")) << report;
        EXPECT_NE(std::string::npos, report.find(c.signalLine)) << report;
        EXPECT_NE(std::string::npos, report.find("process: " + std::to_string(end.pid) + "\n")) << report;
        EXPECT_EQ(c.hasAddress, report.find("address: 0x") != std::string::npos) << report;
        const size_t backtrace = report.find("backtrace:\n");
        ASSERT_NE(std::string::npos, backtrace) << report;
        EXPECT_GT(report.size(), backtrace + 12) << "the stack walk wrote frames";
    }
}

TEST_F(CrashDumpTest, AnEarlierDumpOrALinkInItsPlaceIsReplaced)
{
    ASSERT_EQ(0, m_folder.Prepare());
    const fs::path victim = m_base.Path() / "victim";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, DumpPath());

    const ChildEnd end = RunCrashingChild(m_folder, WriteUnmapped);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_FALSE(fs::is_symlink(DumpPath()));
    EXPECT_NE(std::string::npos, QLTEST::FileContent(DumpPath()).find("SIGSEGV"));
    EXPECT_EQ("keep me", QLTEST::FileContent(victim));
}

TEST_F(CrashDumpTest, NoDumpFileMeansNoHookCall)
{
    int calls = 0;
    QLCOMMON::CrashDumpHook = [&calls](const std::wstring&) { ++calls; };
    ASSERT_TRUE(QLCOMMON::InstallCrashDumpFilter(L"tv-agent.dmp", m_folder));
    const std::string path = DumpPath();
    EXPECT_EQ(std::wstring(path.begin(), path.end()), std::wstring(QLCOMMON::CrashDumpPath));

    fs::create_directory(DumpPath());
    EXPECT_EQ(1, QLCOMMON::CrashDumpFilter(nullptr));
    EXPECT_EQ(0, calls);
    EXPECT_TRUE(fs::is_directory(DumpPath()));

    // Without a signal the report says only where and what ran.
    fs::remove(DumpPath());
    EXPECT_EQ(1, QLCOMMON::CrashDumpFilter(nullptr));
    EXPECT_EQ(1, calls);
    const std::string report = QLTEST::FileContent(DumpPath());
    EXPECT_EQ(std::string::npos, report.find("signal:")) << report;
    EXPECT_NE(std::string::npos, report.find("process: " + std::to_string(getpid()))) << report;
}

TEST_F(CrashDumpTest, InstallingRefusesAnUnsafeFolderOrName)
{
    const fs::path elsewhere = m_base.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, m_folder.Path());
    EXPECT_FALSE(QLCOMMON::InstallCrashDumpFilter(L"tv-agent.dmp", m_folder));
    fs::remove(m_folder.Path());

    EXPECT_FALSE(QLCOMMON::InstallCrashDumpFilter(L"", m_folder));
    EXPECT_FALSE(QLCOMMON::InstallCrashDumpFilter(L"../tv-agent.dmp", m_folder));
    EXPECT_FALSE(QLCOMMON::InstallCrashDumpFilter(std::wstring(QLCOMMON::kCrashDumpPathChars, L'x'), m_folder));
    EXPECT_TRUE(QLCOMMON::InstallCrashDumpFilter(L"tv-agent-gui.dmp", m_folder));
}

TEST_F(CrashDumpTest, UninstallingPutsThePreviousHandlersBack)
{
    struct sigaction before {};
    ASSERT_EQ(0, sigaction(SIGSEGV, nullptr, &before));
    ASSERT_TRUE(QLCOMMON::InstallCrashDumpFilter(L"tv-agent.dmp", m_folder));
    struct sigaction during {};
    ASSERT_EQ(0, sigaction(SIGSEGV, nullptr, &during));
    EXPECT_NE(before.sa_sigaction, during.sa_sigaction);
    EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
    stack_t stack{};
    ASSERT_EQ(0, sigaltstack(nullptr, &stack));
    EXPECT_FALSE(stack.ss_flags & SS_DISABLE);

    QLCOMMON::UninstallCrashDumpFilter();
    struct sigaction after {};
    ASSERT_EQ(0, sigaction(SIGSEGV, nullptr, &after));
    EXPECT_EQ(before.sa_sigaction, after.sa_sigaction);
    // The C library may add its own restorer flag; the ones we set must be gone.
    EXPECT_EQ(before.sa_flags & (SA_SIGINFO | SA_ONSTACK), after.sa_flags & (SA_SIGINFO | SA_ONSTACK));
}

} // namespace
