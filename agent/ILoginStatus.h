#pragma once
// What the login tells the tray programs through the status broadcast. The
// broadcast remembers the last error it showed (flag, reference number, text);
// a post that keeps the error passes those back with the new state.

#include <cstdint>
#include <string>

namespace QLAGENT {

class ILoginStatus {
public:
    virtual ~ILoginStatus() = default;

    // Posts state with the remembered error.
    virtual void PostKeepingError(int32_t state) = 0;
    // Remembers (number, text) as the error on display and posts state 1 with it.
    virtual void PostError(int32_t number, const std::wstring& text) = 0;
    // The password's age from the login answer; (0, 0) when it gave none.
    virtual void PostPasswordInfo(int32_t period, uint32_t changedAt) = 0;
    // Clears the remembered error's flag and posts it again, with state 1
    // (connecting) or state 0 (disconnected).
    virtual void CancelErrorStatusConnecting() = 0;
    virtual void CancelErrorStatusDisconnected() = 0;
};

} // namespace QLAGENT
