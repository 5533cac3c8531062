#pragma once
// One value of the process's settings store, read under the store's lock, or
// the fallback while no store exists.

#include <mutex>
#include <type_traits>

#include "win-common/settings/SettingCommon.h"

namespace QLCOMMON {

template <class T>
T ReadSetting(T SettingCommon::*member, const std::type_identity_t<T>& fallback)
{
    SettingCommon* settings = SettingCommon::s_instance;
    if (settings == nullptr) {
        return fallback;
    }
    std::lock_guard guard(settings->m_lock);
    return settings->*member;
}

} // namespace QLCOMMON
