#include "platform/ProcessEnvironment.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

const char* const kName = "QL_PROCESS_ENVIRONMENT_TEST";

// What the libraries the programs load read back: a set value replaces an
// earlier one, and an unset one is gone (unsetting it again changes nothing).
TEST(ProcessEnvironment, SetReplacesAndUnsetRemoves)
{
    QLPLATFORM::ProcessEnvironment::Set(kName, "first");
    QLPLATFORM::ProcessEnvironment::Set(kName, "native");
    ASSERT_NE(std::getenv(kName), nullptr);
    EXPECT_EQ(std::string(std::getenv(kName)), "native");

    QLPLATFORM::ProcessEnvironment::Unset(kName);
    EXPECT_EQ(std::getenv(kName), nullptr);
    QLPLATFORM::ProcessEnvironment::Unset(kName);
    EXPECT_EQ(std::getenv(kName), nullptr);
}

} // namespace
