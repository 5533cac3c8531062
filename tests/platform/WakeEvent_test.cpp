#include "platform/WakeEvent.h"

#include <fcntl.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/PollSet.h"

namespace {

using QLPLATFORM::PollSet;
using QLPLATFORM::WakeEvent;

// Whether the event's descriptor is readable now, without waiting.
bool Woken(const WakeEvent& event)
{
    PollSet waits;
    waits.AddReadable(event.Descriptor());
    return waits.Wait(0) > 0;
}

TEST(WakeEvent, IsQuietUntilWokenAndAgainOnceTaken)
{
    const WakeEvent event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_FALSE(Woken(event));
    event.Wake();
    event.Wake();
    EXPECT_TRUE(Woken(event));
    event.Take();
    EXPECT_FALSE(Woken(event)) << "one take takes every wake-up given so far";
    event.Take(); // nothing to take: returns at once
    EXPECT_FALSE(Woken(event));
}

TEST(WakeEvent, DescriptorIsNonBlockingAndClosedOnExec)
{
    const WakeEvent event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_NE(0, fcntl(event.Descriptor(), F_GETFL) & O_NONBLOCK);
    EXPECT_NE(0, fcntl(event.Descriptor(), F_GETFD) & FD_CLOEXEC);
}

TEST(WakeEvent, AWakeFromAnotherThreadEndsAWait)
{
    const WakeEvent event;
    std::thread waker([&event] { event.Wake(); });
    PollSet waits;
    waits.AddReadable(event.Descriptor());
    EXPECT_EQ(1, waits.Wait(30000));
    waker.join();
}

} // namespace
