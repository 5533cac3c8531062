#pragma once
// The service store's items as "key=value" texts, for comparing what a load
// gave with what a save wrote.

#include <string>
#include <vector>

#include "agent/SettingMgr.h"

namespace QLTEST {

// Every item's key and value as text, in table order.
std::vector<std::string> SettingValues(const QLAGENT::SettingMgr& store);

// What a load of the store's saved file must give: every item's value, but
// the default of a load-only item that no current-format line set, since the
// save drops an opened legacy block that set it.
std::vector<std::string> ExpectedAfterSave(const QLAGENT::SettingMgr& store);

} // namespace QLTEST
