#pragma once
// One configuration item: binds a key of the settings file to a member of the
// settings store.

#include <cstdint>
#include <string>
#include <vector>

#include "win-common/settings/CfgItemType.h"

namespace QLCOMMON {

class CfgItem {
public:
    // One constructor per member type, so that the type number always matches
    // what `value` points at.
    CfgItem(std::string key, bool persist, bool loadable, bool encrypted, std::string* member);
    CfgItem(std::string key, bool persist, bool loadable, bool encrypted, int32_t* member);
    CfgItem(std::string key, bool persist, bool loadable, bool encrypted, uint32_t* member);
    CfgItem(std::string key, bool persist, bool loadable, bool encrypted, bool* member);
    CfgItem(std::string key, bool persist, bool loadable, bool encrypted, int64_t* member);

    std::string key;      // exactly as written in the file, compared case-sensitively
    bool persist;         // Save writes the current value back
    bool written = false; // the item's line was written during the current save
    bool loadable;        // a line of the file may set the item
    bool loaded = false;  // a current-format line has set the item; never cleared
    bool encrypted;       // text stored encrypted in the file
    void* value;          // the store's member, typed by `type`
    CfgItemType type;

private:
    CfgItem(std::string key, bool persist, bool loadable, bool encrypted, void* member, CfgItemType type);
};

using CfgMap = std::vector<CfgItem>;

} // namespace QLCOMMON
