#include "win-common/messages/MessageEntry.h"

namespace QLCOMMON {

MessageEntry::MessageEntry(MessageText text_) : MessageEntry(nullptr, std::move(text_))
{
}

MessageEntry::MessageEntry(const char* aliasCode_, MessageText text_) : aliasCode(aliasCode_), text(std::move(text_))
{
}

MessageEntry::MessageEntry(const char* aliasCode_, MessageText text_,
                           std::initializer_list<std::pair<const int32_t, MessageText>> sub_)
    : aliasCode(aliasCode_), text(std::move(text_)), sub(sub_)
{
}

} // namespace QLCOMMON
