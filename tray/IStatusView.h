#pragma once
// What the tray program shows of the service's posts: the notification icon
// window takes them from the status reader and the state query.

#include <cstdint>
#include <string>

namespace QLAGENTGUI {

class IStatusView {
public:
    virtual ~IStatusView() = default;

    // One connection state; false when the state is not one the tray knows.
    virtual bool ShowStatus(int32_t state, int32_t errorFlag, int32_t refNumber, const std::wstring& text,
                            int32_t oldPasswordPeriod, int32_t passwordChangedAt) = 0;
    // After a state query that was shown: the password's age may call for a notice.
    virtual void ShowPasswordNotice() = 0;
    // The outcome of an update check; restart when an update is being installed.
    virtual void OnUpdateResult(int32_t result, bool restart) = 0;
};

} // namespace QLAGENTGUI
