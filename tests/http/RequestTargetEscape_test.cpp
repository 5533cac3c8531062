#include "win-common/http/RequestTargetEscape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using QLCOMMON::EscapeRequestTarget;

TEST(RequestTargetEscape, EscapesBlanksControlBytesAndBytesOutsideAsciiOnly)
{
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(value));
        const bool escapes = value <= 0x20 || value >= 0x7F;
        EXPECT_EQ(EscapeRequestTarget("/a" + byte + "b"), "/a" + (escapes ? std::string(escaped) : byte) + "b")
            << "byte " << value;
    }
}

TEST(RequestTargetEscape, KeepsWhatTheUrlAlreadyEscapes)
{
    const struct {
        std::string target;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"/api/login/?language=en", "/api/login/?language=en"},
        {"/my file.bin?q=a b", "/my%20file.bin?q=a%20b"},
        {"/%41%e2%20/?x=100%", "/%41%e2%20/?x=100%"},
        {"/\xc3\xbc\xe2\x9c\x93", "/%C3%BC%E2%9C%93"},
        {"/a\tb\r\n", "/a%09b%0D%0A"},
        {"/\"<>{}|\\^`#frag", "/\"<>{}|\\^`#frag"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeRequestTarget(c.target), c.escaped) << c.target;
    }
}

} // namespace
