#include "platform/ServiceNotify.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/ChildProcess.h"
#include "tests/support/DatagramReceiver.h"
#include "tests/support/TempDir.h"

namespace {

// systemd names its notification socket in NOTIFY_SOCKET; a child process of
// the test plays the service.
TEST(ServiceNotifyTest, ReadinessAndStoppingReachTheNotificationSocket)
{
    QLTEST::TempDir dir;
    QLTEST::DatagramReceiver systemd((dir.Path() / "notify").string());
    QLTEST::ChildProcess service([&] {
        ::setenv("NOTIFY_SOCKET", systemd.Path().c_str(), 1);
        QLPLATFORM::ServiceNotify::Ready();
        QLPLATFORM::ServiceNotify::Stopping();
        return 0;
    });
    EXPECT_EQ(service.Wait(), 0);
    EXPECT_EQ(systemd.Receive(), "READY=1");
    EXPECT_EQ(systemd.Receive(), "STOPPING=1");
}

TEST(ServiceNotifyTest, OutsideSystemdNothingHappens)
{
    QLTEST::ChildProcess service([] {
        ::unsetenv("NOTIFY_SOCKET");
        QLPLATFORM::ServiceNotify::Ready();
        QLPLATFORM::ServiceNotify::Stopping();
        return 0;
    });
    EXPECT_EQ(service.Wait(), 0);
}

} // namespace
