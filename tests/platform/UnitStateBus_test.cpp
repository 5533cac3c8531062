#include "platform/UnitStateBus.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

TEST(UnitStateBusTest, NoAnswerWithoutASystemBus)
{
    QLTEST::TempDir dir;
    QLTEST::ChildProcess asker([&] {
        const std::string address = "unix:path=" + (dir.Path() / "no-bus").string();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        return QLPLATFORM::UnitStateBus().ActiveState("tvclient.service") ? 1 : 0;
    });
    EXPECT_EQ(asker.Wait(), 0);
}

} // namespace
