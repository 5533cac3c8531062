#include "win-common/net/UrlEncode.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlEncode, KeepsUnreservedAndEncodesEveryOtherByte)
{
    EXPECT_EQ(QLCOMMON::UrlEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(QLCOMMON::UrlEncode("a b:c@d/e%"), "a%20b%3Ac%40d%2Fe%25");
    EXPECT_EQ(QLCOMMON::UrlEncode("\xC3\xBC"), "%C3%BC");
    EXPECT_EQ(QLCOMMON::UrlEncode(std::string("\x00\xFF", 2)), "%00%FF");
    EXPECT_EQ(QLCOMMON::UrlEncode(""), "");
}

} // namespace
