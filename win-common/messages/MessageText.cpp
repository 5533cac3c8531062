#include "win-common/messages/MessageText.h"

#include <utility>

namespace QLCOMMON {

MessageText::MessageText(int32_t id_, std::wstring detailEn, std::wstring detailJa, std::wstring messageEn,
                         std::wstring messageJa, int32_t kind_)
    : id(id_), detail{std::move(detailEn), std::move(detailJa)}, message{std::move(messageEn), std::move(messageJa)},
      kind(kind_)
{
}

} // namespace QLCOMMON
