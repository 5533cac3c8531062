#include "platform/CommandRunner.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using QLPLATFORM::CommandRunner;

TEST(CommandRunnerTest, ExitStatusOfTheProgram)
{
    const CommandRunner runner(10s);
    EXPECT_EQ(runner.Run("/bin/sh", {"-c", "exit 0"}), 0);
    EXPECT_EQ(runner.Run("/bin/sh", {"-c", "exit 7"}), 7);
}

TEST(CommandRunnerTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell)
{
    QLTEST::TempDir dir;
    const std::string marker = (dir.Path() / "marker").string();
    // The word holds a shell command: it must arrive as one argument, not run.
    EXPECT_EQ(CommandRunner(10s).Run("/bin/test", {"x; touch " + marker, "=", "x; touch " + marker}), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(CommandRunnerTest, NoStatusForWhatDidNotEndByItself)
{
    EXPECT_EQ(CommandRunner(10s).Run("sh", {"-c", "exit 0"}), std::nullopt) << "a path that is not absolute";
    EXPECT_EQ(CommandRunner(10s).Run("/nonexistent/program", {}), std::nullopt);
    EXPECT_EQ(CommandRunner(10s).Run("/bin/sh", {"-c", "kill -KILL $$"}), std::nullopt);
    EXPECT_EQ(CommandRunner(200ms).Run("/bin/sleep", {"30"}), std::nullopt) << "killed at the limit";
}

TEST(CommandRunnerTest, StandardInputIsEmpty)
{
    EXPECT_EQ(CommandRunner(10s).Run("/bin/sh", {"-c", "read line; test -z \"$line\""}), 0);
}

} // namespace
