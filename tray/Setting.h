#pragma once
// The tray program's settings object: the common settings plus the tray's own
// four, all as the service last sent them. It is never read from or written to
// a file.

#include <string>

#include "win-common/settings/SettingCommon.h"

namespace QLAGENTGUI {

class Setting : public QLCOMMON::SettingCommon {
public:
    Setting() = default;
    ~Setting() override;

    bool GetAutoLogin();
    void SetAutoLogin(bool value);
    bool GetUseDisplayName();
    void SetUseDisplayName(bool value);
    // The display and group names refuse what the service's settings file could
    // not give back, as the service does.
    std::string GetDisplayName();
    bool SetDisplayName(const std::string& value);
    std::string GetGroupName();
    bool SetGroupName(const std::string& value);

    bool m_auto_login = false;
    bool m_use_display_name = true;
    std::string m_display_name;
    std::string m_group_name;
};

} // namespace QLAGENTGUI
