#include "win-common/pipe/ConnectionStatus.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using QLCOMMON::ConnectionStatus;

// The values travel to tray programs of other versions: they never change.
TEST(ConnectionStatusTest, WireValuesAreFixed)
{
    const struct {
        ConnectionStatus status;
        int32_t wire;
    } cases[] = {
        {ConnectionStatus::None, -1},
        {ConnectionStatus::Disconnected, 0},
        {ConnectionStatus::Connecting, 1},
        {ConnectionStatus::Connected, 2},
        {ConnectionStatus::RemoteConnected, 3},
        {ConnectionStatus::Disconnecting, 4},
        {ConnectionStatus::FailedWithoutCode, 0x8000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QLCOMMON::ToWire(c.status), c.wire);
    }
}

// A failure without a number is the failure bit alone: the tray shows it as
// the disconnected state with the failure's balloon.
TEST(ConnectionStatusTest, FailureBitStandsApartFromTheStates)
{
    const int32_t failed = QLCOMMON::ToWire(ConnectionStatus::FailedWithoutCode);
    EXPECT_EQ(failed & QLCOMMON::kConnectionStateBits, QLCOMMON::ToWire(ConnectionStatus::Disconnected));
    EXPECT_NE(failed & QLCOMMON::kConnectionFailedBit, 0);
    EXPECT_EQ(QLCOMMON::kConnectionFailedBit & QLCOMMON::kConnectionStateBits, 0);
}

} // namespace
