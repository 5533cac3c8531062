#pragma once
// Where the Advanced Settings dialog's import finds the user's proxy settings,
// in the form of the Internet Options values.

#include <optional>

#include "tray/ISystemProxySource.h"

namespace QLAGENTGUI {

class IProxyImportSource {
public:
    virtual ~IProxyImportSource() = default;
    // None when this source has no settings for this user at all.
    virtual std::optional<InternetProxyValues> Read() const = 0;
};

} // namespace QLAGENTGUI
