#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace QLCOMMON::SVC_UI_PRTCL {

// One setting in a settings message: its exchange name, its kind (a CfgItemType
// number) and its value bytes, encoded by kind.
struct SettingItem {
    std::string key;
    int32_t kind = 0;
    std::vector<uint8_t> value;
};

} // namespace QLCOMMON::SVC_UI_PRTCL
