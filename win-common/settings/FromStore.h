#pragma once
// What a reader takes from the process's settings store, under the store's
// lock; its fallback while the process has no store of the kind Store. The
// start-up's readers use it, each with the part's own default.

#include <mutex>

#include "win-common/settings/SettingCommon.h"

namespace QLCOMMON {

template <class Result, class Store = SettingCommon, class Read>
Result FromStore(Result fallback, Read read)
{
    auto* store = dynamic_cast<Store*>(SettingCommon::s_instance);
    if (store == nullptr) {
        return fallback;
    }
    std::lock_guard guard(store->m_lock);
    return read(*store);
}

} // namespace QLCOMMON
