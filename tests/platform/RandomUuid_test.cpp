#include "platform/RandomUuid.h"

#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(RandomUuid, LowerCaseVersionFourTextNewEachTime)
{
    // Version 4 (random), RFC 4122 variant.
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        const std::string text = QLPLATFORM::RandomUuid::Text();
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(16u, seen.size());
}

} // namespace
