#pragma once
// The connection state as the tray programs are shown it, with the error that
// was last reported to them (the remembered error).

#include <cstdint>
#include <string>

#include "win-common/pipe/ConnectionStatus.h"

namespace QLAGENT {

class IConnectionStatus {
public:
    virtual ~IConnectionStatus() = default;

    // Remembers the error (reference number and text) and posts the state with
    // it, in one step, so that no other post comes between.
    virtual void PostError(QLCOMMON::ConnectionStatus state, int32_t code, const std::wstring& text) = 0;
    // Forgets the remembered error and posts the state without one.
    virtual void PostCleared(QLCOMMON::ConnectionStatus state) = 0;
    // Posts the state with the remembered error as it stands.
    virtual void PostKeepingError(QLCOMMON::ConnectionStatus state) = 0;
    // Remembers the error and posts it with the state shown now, for a failure
    // that leaves the connection as it is.
    virtual void PostErrorKeepingState(int32_t code, const std::wstring& text) = 0;
    // The password's period (days) and change time (seconds since 1970); 0 and 0
    // when the account has none.
    virtual void PostPasswordInfo(int32_t period, uint32_t changedAt) = 0;
    // The tray programs are told that the settings changed.
    virtual void NotifySettingsChanged() = 0;
};

} // namespace QLAGENT
