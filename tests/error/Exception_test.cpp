#include "win-common/error/Exception.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char kCode[] = "#000-003";
const char kSameText[] = "#000-003";
const char kOther[] = "#000-007";

using QLCOMMON::Exception;

TEST(Exception, ComparesCodesByIdentityNotText)
{
    const Exception e(kCode, "call failed", -100);
    EXPECT_TRUE(e.IsCode(kCode));
    EXPECT_FALSE(e.IsCode(kSameText));
    EXPECT_FALSE(e.IsCode(kOther));
    EXPECT_FALSE(e.IsCode(nullptr));
    EXPECT_EQ(e.GetCode(), kCode);
    EXPECT_EQ(e.GetValue(), -100);
}

TEST(Exception, ExplanationTextForms)
{
    EXPECT_STREQ(Exception(kCode, "", 0).what(), "");
    EXPECT_STREQ(Exception(kCode, std::string(), 0).what(), "");
    EXPECT_STREQ(Exception(kCode, static_cast<const char*>(nullptr), 0).what(), "Unknown exception");
    EXPECT_STREQ(Exception(kCode, std::string("proxy refused"), 407).GetMessage(), "proxy refused");
}

TEST(Exception, KeepsItsOwnCopyOfTheTextAndSurvivesCopying)
{
    std::string text = "original";
    Exception copy(kOther, "", 0);
    {
        const Exception e(kCode, text.c_str(), 5);
        text = "changed";
        copy = e;
    }
    EXPECT_STREQ(copy.what(), "original");
    EXPECT_TRUE(copy.IsCode(kCode));
    EXPECT_EQ(copy.GetValue(), 5);
}

TEST(Exception, CaughtAsStandardExceptionShowsItsText)
{
    try {
        throw Exception(kCode, "gateway closed the stream", -93);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "gateway closed the stream");
    }
}

} // namespace
