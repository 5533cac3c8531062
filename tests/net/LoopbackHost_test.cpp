// Which hosts may be reached over plain http or a plain gateway channel:
// judged from the host's text alone.
#include "win-common/net/LoopbackHost.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(LoopbackHostTest, OnlyLoopbackTexts)
{
    const std::pair<std::string, bool> cases[] = {
        {"localhost", true},
        {"127.0.0.1", true},
        {"127.255.3.9", true},
        {"::1", true},
        {"[::1]", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"example.com", false},
        {"localhost.example.com", false},
        {"127.0.0.1.nip.io", false},
        {"::ffff:127.0.0.1", false},
        {"[::2]", false},
        {"", false},
        {"[]", false},
    };
    for (const auto& [host, loopback] : cases) {
        EXPECT_EQ(QLCOMMON::IsLoopbackHost(host), loopback) << host;
    }
}

} // namespace
