#include "platform/IpLiteral.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using QLPLATFORM::IpLiteral;
using Kind = IpLiteral::Kind;

TEST(IpLiteral, KindAndLoopbackOfTexts)
{
    const struct {
        std::string text;
        Kind kind;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", Kind::IPv4, true},
        {"127.255.255.254", Kind::IPv4, true},
        {"126.255.255.255", Kind::IPv4, false},
        {"128.0.0.1", Kind::IPv4, false},
        {"0.0.0.0", Kind::IPv4, false},
        {"10.1.2.3", Kind::IPv4, false},
        {"::1", Kind::IPv6, true},
        {"0:0:0:0:0:0:0:1", Kind::IPv6, true},
        {"::", Kind::IPv6, false},
        {"::2", Kind::IPv6, false},
        {"fe80::1", Kind::IPv6, false},
        // Only ::1 itself counts, not IPv4's loopback written as IPv6.
        {"::ffff:127.0.0.1", Kind::IPv6, false},
        // Names, shortened and decorated forms are no literals.
        {"localhost", Kind::None, false},
        {"127.1", Kind::None, false},
        {"0x7f.0.0.1", Kind::None, false},
        {"127.0.0.1 ", Kind::None, false},
        {"[::1]", Kind::None, false},
        {"::1%lo", Kind::None, false},
        {"", Kind::None, false},
        {std::string("127.0.0.1\0x", 11), Kind::IPv4, true}, // read as C text, up to the NUL
    };
    for (const auto& c : cases) {
        const IpLiteral literal = IpLiteral::Parse(c.text);
        EXPECT_EQ(literal.GetKind(), c.kind) << c.text;
        EXPECT_EQ(literal.IsLoopback(), c.loopback) << c.text;
    }
}

} // namespace
