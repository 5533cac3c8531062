#include "win-common/update/InstallerUri.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QLCOMMON::InstallerUri;

TEST(InstallerUriTest, AddressesAndTheNamesTheirInstallersAreSavedUnder)
{
    struct Case {
        std::string uri;
        bool valid;
        std::string segment;
        bool plain;
    };
    const std::vector<Case> cases = {
        {"https://h/dl/setup.run", true, "setup.run", true},
        {"HTTP://127.0.0.1:8080/tv-agent_2.1+b-3.run", true, "tv-agent_2.1+b-3.run", true},
        {"https://h/dl/setup.run?x=1", true, "setup.run?x=1", false},
        {"https://h/dl/setup.run#part", true, "setup.run#part", false},
        {"https://h/dl/", true, "", false},
        {"https://h", true, "", false},
        {"https://h?x=/y", true, "y", true},
        {"https://h/dl/.profile", true, ".profile", false},
        {"https://h/dl/..", true, "..", false},
        {"https://h/dl/a%2Fb", true, "a%2Fb", false},
        {"https://h/dl/a\\b", true, "a\\b", false},
        {"https://h/dl/c:setup", true, "c:setup", false},
        {"https://h/" + std::string(256, 'a'), true, std::string(256, 'a'), false},
        {"https://h/" + std::string(255, 'a'), true, std::string(255, 'a'), true},
        {"https://h/dl/se tup.run", false, "se tup.run", false},
        {"https://h/dl/setup\n.run", false, "setup\n.run", false},
        {"https:///dl/setup.run", false, "setup.run", true},
        {"ftp://h/setup.run", false, "", false},
        {"file:///etc/passwd", false, "", false},
        {"/dl/setup.run", false, "", false},
        {"", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(InstallerUri::IsValid(c.uri), c.valid);
        EXPECT_EQ(InstallerUri::LastSegment(c.uri), c.segment);
        EXPECT_EQ(InstallerUri::IsPlainFileName(c.segment), c.plain);
    }
}

} // namespace
