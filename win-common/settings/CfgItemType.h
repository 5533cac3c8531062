#pragma once
// Type numbers of settings values. The same numbers type the items of the
// settings file's item table and the settings items sent over the tray pipe,
// so they must keep these values.

#include <cstdint>

namespace QLCOMMON {

enum CfgItemType : int32_t {
    CFG_TYPE_STRING = 0,
    CFG_TYPE_INT32 = 1,
    CFG_TYPE_UINT32 = 2,
    CFG_TYPE_BOOL = 3,
    // 4 is not assigned: an item of that type is never loaded or written.
    CFG_TYPE_INT64 = 5,
};

} // namespace QLCOMMON
