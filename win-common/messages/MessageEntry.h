#pragma once
// One row of a reference-code table: its message, the code shown in its place
// and the refinements keyed by HTTP status, certificate result or internal number.

#include "win-common/messages/MessageText.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>

namespace QLCOMMON {

class MessageEntry {
public:
    explicit MessageEntry(MessageText text);
    MessageEntry(const char* aliasCode, MessageText text);
    MessageEntry(const char* aliasCode, MessageText text,
                 std::initializer_list<std::pair<const int32_t, MessageText>> sub);

    const char* aliasCode; // a shared reference-code constant, or null
    MessageText text;
    std::map<int32_t, MessageText> sub;
};

} // namespace QLCOMMON
