#pragma once
// The service's connection state as the tray programs are sent it: the value
// on the wire is the enumerator's.

#include <cstdint>

namespace QLCOMMON {

enum class ConnectionStatus : int32_t {
    None = -1,                  // no state posted yet
    Disconnected = 0,           // logged out
    Connecting = 1,             // logging in, or waiting to log in again
    Connected = 2,              // logged in, the base connection up
    RemoteConnected = 3,        // a remote device's session is relayed
    Disconnecting = 4,          // never posted by the service; the tray knows it
    FailedWithoutCode = 0x8000, // the connection was lost without a reference number
};

// The bit of a state on the wire that marks a failure; the bits below it are
// the state shown.
inline constexpr int32_t kConnectionFailedBit = 0x8000;
inline constexpr int32_t kConnectionStateBits = 0x7FFF;

constexpr int32_t ToWire(ConnectionStatus status)
{
    return static_cast<int32_t>(status);
}

} // namespace QLCOMMON
