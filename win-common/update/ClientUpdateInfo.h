#pragma once
// The update description: one JSON object whose members are application
// names; each is an object whose members are platform names; each of those is
// an entry with the strings "uri" and "ver" and an optional "option". Every
// entry must be well-formed, or the whole description is refused.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win-common/util/ClientUpdateInfoItem.h"

namespace QLCOMMON {

class ClientUpdateInfo {
public:
    // Not a JSON object, or a member that must be an object is not one.
    static constexpr int32_t kNotAnObject = static_cast<int32_t>(0x83750007u);
    // An entry without "uri" or "ver" as a string.
    static constexpr int32_t kEntryIncomplete = static_cast<int32_t>(0x83750009u);

    ClientUpdateInfo();
    virtual ~ClientUpdateInfo();

    // 0 when every entry was read; otherwise one of the codes above, with the
    // entries read before the failing one left in the list. Throws QLException
    // 114 when memory runs out.
    virtual int32_t Parse(const std::string& text);
    // The entries in the order they were read.
    virtual const std::vector<ClientUpdateInfoItem>& GetItems() const;

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace QLCOMMON
