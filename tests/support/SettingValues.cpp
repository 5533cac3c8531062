#include "tests/support/SettingValues.h"

#include <cstddef>
#include <cstdint>

namespace QLTEST {

std::vector<std::string> SettingValues(const QLAGENT::SettingMgr& store)
{
    std::vector<std::string> values;
    for (const QLCOMMON::CfgItem& item : store.m_cfg_map) {
        std::string value;
        switch (item.type) {
        case QLCOMMON::CFG_TYPE_STRING:
            value = *static_cast<const std::string*>(item.value);
            break;
        case QLCOMMON::CFG_TYPE_INT32:
            value = std::to_string(*static_cast<const int32_t*>(item.value));
            break;
        case QLCOMMON::CFG_TYPE_UINT32:
            value = std::to_string(*static_cast<const uint32_t*>(item.value));
            break;
        case QLCOMMON::CFG_TYPE_BOOL:
            value = *static_cast<const bool*>(item.value) ? "true" : "false";
            break;
        case QLCOMMON::CFG_TYPE_INT64:
            value = std::to_string(*static_cast<const int64_t*>(item.value));
            break;
        }
        values.push_back(item.key + "=" + value);
    }
    return values;
}

std::vector<std::string> ExpectedAfterSave(const QLAGENT::SettingMgr& store)
{
    static const std::vector<std::string> defaults = SettingValues(QLAGENT::SettingMgr());
    std::vector<std::string> values = SettingValues(store);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QLCOMMON::CfgItem& item = store.m_cfg_map[i];
        if (!item.persist && !item.loaded) {
            values[i] = defaults[i];
        }
    }
    return values;
}

} // namespace QLTEST
