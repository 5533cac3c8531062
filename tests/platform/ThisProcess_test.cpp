#include "platform/ThisProcess.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace {

using QLPLATFORM::ThisProcess;

TEST(ThisProcess, ExecutablePathIsTheRunningProgram)
{
    const std::string path = ThisProcess::ExecutablePath();
    EXPECT_EQ(std::filesystem::read_symlink("/proc/self/exe").string(), path);
    EXPECT_EQ('/', path.front());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(ThisProcess, EffectiveUserIsTheOneFilesAreJudgedBy)
{
    EXPECT_EQ(geteuid(), ThisProcess::EffectiveUser());
}

TEST(ThisProcess, ThreadIdIsTheKernelsOwnPerThread)
{
    const uint64_t main = ThisProcess::ThreadId();
    EXPECT_EQ(static_cast<uint64_t>(syscall(SYS_gettid)), main);
    EXPECT_EQ(static_cast<uint64_t>(getpid()), main) << "the test body runs on the main thread";
    uint64_t other = 0;
    uint64_t otherKernel = 0;
    std::thread([&] {
        other = ThisProcess::ThreadId();
        otherKernel = static_cast<uint64_t>(syscall(SYS_gettid));
    }).join();
    EXPECT_EQ(otherKernel, other);
    EXPECT_NE(main, other);
}

} // namespace
