#include "win-common/settings/CfgItem.h"

#include <utility>

namespace QLCOMMON {

CfgItem::CfgItem(std::string itemKey, bool itemPersist, bool itemLoadable, bool itemEncrypted, void* member,
                 CfgItemType itemType)
    : key(std::move(itemKey)), persist(itemPersist), loadable(itemLoadable), encrypted(itemEncrypted), value(member),
      type(itemType)
{
}

CfgItem::CfgItem(std::string k, bool p, bool l, bool e, std::string* member)
    : CfgItem(std::move(k), p, l, e, member, CFG_TYPE_STRING)
{
}

CfgItem::CfgItem(std::string k, bool p, bool l, bool e, int32_t* member)
    : CfgItem(std::move(k), p, l, e, member, CFG_TYPE_INT32)
{
}

CfgItem::CfgItem(std::string k, bool p, bool l, bool e, uint32_t* member)
    : CfgItem(std::move(k), p, l, e, member, CFG_TYPE_UINT32)
{
}

CfgItem::CfgItem(std::string k, bool p, bool l, bool e, bool* member)
    : CfgItem(std::move(k), p, l, e, member, CFG_TYPE_BOOL)
{
}

CfgItem::CfgItem(std::string k, bool p, bool l, bool e, int64_t* member)
    : CfgItem(std::move(k), p, l, e, member, CFG_TYPE_INT64)
{
}

} // namespace QLCOMMON
