#include "tray/Setting.h"

namespace QLAGENTGUI {

Setting::~Setting() = default;

bool Setting::GetAutoLogin()
{
    return Get(m_auto_login);
}

void Setting::SetAutoLogin(bool value)
{
    Set(m_auto_login, value);
}

bool Setting::GetUseDisplayName()
{
    return Get(m_use_display_name);
}

void Setting::SetUseDisplayName(bool value)
{
    Set(m_use_display_name, value);
}

std::string Setting::GetDisplayName()
{
    return Get(m_display_name);
}

bool Setting::SetDisplayName(const std::string& value)
{
    return SetSavedText(m_display_name, value);
}

std::string Setting::GetGroupName()
{
    return Get(m_group_name);
}

bool Setting::SetGroupName(const std::string& value)
{
    return SetSavedText(m_group_name, value);
}

} // namespace QLAGENTGUI
