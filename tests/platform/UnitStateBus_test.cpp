#include "platform/UnitStateBus.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <filesystem>

#include "platform/UniqueFd.h"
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

TEST(UnitStateBusTest, NoSystemBusIsAbsentAndAnswersNothing)
{
    QLTEST::TempDir dir;
    // A socket's file left by a bus that has gone: connections are refused.
    const auto socketFile = dir.Path() / "gone";
    {
        const QLPLATFORM::UniqueFd gone(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketFile.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(gone.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    QLTEST::ChildProcess asker([&] {
        // No socket at all, then a file where nobody listens.
        for (const std::filesystem::path& path : {dir.Path() / "no-bus", socketFile}) {
            const std::string address = "unix:path=" + path.string();
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
            const QLPLATFORM::UnitStateBus bus;
            if (bus.ManagerReach() != QLPLATFORM::IUnitState::Reach::Absent || bus.LoadState("xrdp.service") ||
                bus.ActiveState("xrdp.service")) {
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(asker.Wait(), 0);
}

} // namespace
