// The relay benchmark's quick run: every figure is measured briefly and
// printed with its goal. Only that the benchmark still works is checked, never
// what it measured.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/AgentProcess.h"

namespace {

// A quick run takes about a minute; sanitizer builds side by side take longer.
constexpr std::chrono::minutes kLineWait{8};

TEST(RelayBenchTest, QuickRunPrintsEveryFigureWithItsGoal)
{
    QLTEST::AgentProcess bench(QL_RELAY_BENCH_PROGRAM, {"--quick"}, {}, true);
    for (const char* line : {"local -> gateway", "gateway -> local", "both ways (sum)", "p50", "p99",
                             "memory per open remote connection:", "tv_agent, idle", "tv_agent, start-remote",
                             "tv_agent, resident memory:", "goal: relay throughput", "goal: relay p99",
                             "goal: relay CPU per GiB", "goal: pacing", "goal: memory per open relay",
                             "goal: tv_agent back", "goal: start-remote", "goal: idle tv_agent"}) {
        EXPECT_FALSE(bench.WaitForLine(line, kLineWait).empty()) << line;
    }
    EXPECT_EQ(bench.Wait(kLineWait), 0);
}

} // namespace
