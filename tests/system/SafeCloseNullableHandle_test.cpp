#include "win-common/system/SafeCloseNullableHandle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(SafeCloseNullableHandle, ClosesOnceAndLeavesNullAlone)
{
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int number = fd;
    QLCOMMON::SafeCloseNullableHandle(fd);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(fcntl(number, F_GETFD), -1);

    // The number is reused by the next open; a second call must not close it.
    int reused = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(reused, number);
    QLCOMMON::SafeCloseNullableHandle(fd);
    EXPECT_NE(fcntl(reused, F_GETFD), -1);
    close(reused);

    int none = -1;
    QLCOMMON::SafeCloseNullableHandle(none);
    EXPECT_EQ(none, -1);
}

} // namespace
