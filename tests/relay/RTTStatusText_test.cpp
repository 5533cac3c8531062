#include "win-common/relay/RTTStatusText.h"

#include <gtest/gtest.h>

#include <string>

namespace QLCOMMON {
namespace {

using Client = RTTStatusText::Client;

TEST(RTTStatusTextTest, ClientTypeAnywhereInTheText)
{
    EXPECT_EQ(RTTStatusText::ClientOf("clientType=ql-viewer,rttMsec=1"), Client::Viewer);
    EXPECT_EQ(RTTStatusText::ClientOf("rttMsec=1,clientType=ql-agent"), Client::Agent);
    EXPECT_EQ(RTTStatusText::ClientOf("clientType=ql-viewer-beta"), Client::Viewer);
    EXPECT_EQ(RTTStatusText::ClientOf("clientType=browser"), Client::Unknown);
    EXPECT_EQ(RTTStatusText::ClientOf("clientType="), Client::Unknown);
    EXPECT_EQ(RTTStatusText::ClientOf("clientType=ql-"), Client::Unknown);
    EXPECT_EQ(RTTStatusText::ClientOf(""), Client::Unknown);
}

TEST(RTTStatusTextTest, RoundTripTimeUpToTheNextComma)
{
    EXPECT_EQ(RTTStatusText::RttOf("rttMsec=42"), 42);
    EXPECT_EQ(RTTStatusText::RttOf("a=1,rttMsec= \t+8,b=2"), 8);
    EXPECT_EQ(RTTStatusText::RttOf("rttMsec=-3"), -3);
    EXPECT_EQ(RTTStatusText::RttOf("rttMsec=12ms,x"), 12);
}

TEST(RTTStatusTextTest, NoNumberIsZero)
{
    EXPECT_EQ(RTTStatusText::RttOf("clientType=ql-agent"), 0);
    EXPECT_EQ(RTTStatusText::RttOf("rttMsec="), 0);
    EXPECT_EQ(RTTStatusText::RttOf("rttMsec=,5"), 0);
    EXPECT_EQ(RTTStatusText::RttOf("rttMsec=-x"), 0);
    EXPECT_EQ(RTTStatusText::RttOf("rttMsec=99999999999999999999999"), 0);
    EXPECT_EQ(RTTStatusText::RttOf("rttMsec=++1"), 0);
}

} // namespace
} // namespace QLCOMMON
