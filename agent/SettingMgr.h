#pragma once
// The service's settings: the common store plus the service's own values, the
// settings file "tvcln.cfg" with its key file "tvcln.key", and the table of
// configuration items through which the file is read and written.

#include <memory>
#include <string>

#include "win-common/settings/SettingCommon.h"

namespace QLAGENT {

class SettingMgr : public QLCOMMON::SettingCommon {
public:
    SettingMgr();
    ~SettingMgr() override = default;

    // The first call makes the object; it must come from the start-up thread
    // before any thread that uses the settings exists (no lock is taken).
    static std::shared_ptr<SettingMgr> GetInstance();

    bool GetAutoLogin();
    void SetAutoLogin(bool value);
    bool GetUseDisplayName();
    void SetUseDisplayName(bool value);
    std::string GetDisplayName();
    bool SetDisplayName(const std::string& value);
    std::string GetGroupName();
    bool SetGroupName(const std::string& value);

    bool m_auto_login = true;
    bool m_use_display_name = true;
    std::string m_display_name;
    std::string m_group_name;
    bool m_enable_as_app = false;
    bool m_check_local_server = true;
    int32_t m_check_time = 180;        // seconds
    int32_t m_wait_reconnect_sec = 10; // seconds
    int32_t m_max_reconnect_count = 20;

private:
    static std::shared_ptr<SettingMgr> s_settings;
};

} // namespace QLAGENT
