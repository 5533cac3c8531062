#include "win-common/messages/StrRes.h"

#include "platform/SystemLanguage.h"
#include "win-common/messages/MessageStringRow.h"
#include "win-common/messages/ShortTextRow.h"

#include <utility>

namespace QLCOMMON {

uint16_t StrRes::s_uiLanguage = 0;

StrRes& StrRes::Instance()
{
    static StrRes instance;
    return instance;
}

std::wstring StrRes::GetString(int id)
{
    for (const ShortTextRow& row : kShortTextRows) {
        if (row.id == id) {
            // The one row without a Japanese text is shown in English.
            const wchar_t* text = s_uiLanguage == 1 && row.text[1] != nullptr ? row.text[1] : row.text[0];
            return text;
        }
    }
    return {};
}

bool StrRes::SelectLanguage(const std::array<uint16_t, 2>& candidates, uint16_t& index)
{
    const uint16_t system = QLPLATFORM::SystemLanguage::Current()->GetDefaultLangId();
    index = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i] == system) {
            index = static_cast<uint16_t>(i);
            break;
        }
    }
    return true;
}

const wchar_t* GetMessageString(int id)
{
    for (const MessageStringRow& row : kMessageStringRows) {
        if (row.id != id) {
            continue;
        }
        const StrRes& res = StrRes::Instance();
        // Out-of-range settings fall back to the first variant and English.
        const int variant = res.variant == 1 ? 1 : 0;
        const int language = res.languageIndex == 1 ? 1 : 0;
        const std::pair<int, int> order[] = {{variant, language}, {variant, 0}, {0, language}, {0, 0}};
        for (const auto& [v, l] : order) {
            if (row.text[v][l] != nullptr) {
                return row.text[v][l];
            }
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace QLCOMMON
