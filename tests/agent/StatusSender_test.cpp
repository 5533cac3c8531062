#include "agent/StatusSender.h"

#include <gtest/gtest.h>

#include "tests/support/HookRecorder.h"
#include "win-common/error/Exception.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/pipe/NamedPipe.h"

namespace {

using namespace QLCOMMON;
using QLAGENT::StatusSender;

TEST(StatusSenderTest, ValidStatesAndRefusalOfMissingOrBrokenPipes)
{
    EXPECT_TRUE(StatusSender::IsValidStatus(-1));
    EXPECT_TRUE(StatusSender::IsValidStatus(4));
    EXPECT_TRUE(StatusSender::IsValidStatus(0x8000));
    EXPECT_FALSE(StatusSender::IsValidStatus(5));
    EXPECT_FALSE(StatusSender::IsValidStatus(-2));

    StatusSender record;
    QLTEST::HookRecorder hooks;
    try {
        record.Send(nullptr);
        FAIL() << "an empty pipe was taken";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.IsCode(RC_010_002));
    }
    auto unconnected = std::make_shared<NamedPipe>();
    try {
        record.Send(unconnected);
        FAIL() << "a write without a connection succeeded";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.IsCode(RC_000_007));
    }
}

} // namespace
