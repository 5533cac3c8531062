#include "tray/BrandName.h"

namespace QLCOMMON {

const std::wstring BrandName = L"telvanor";
const std::wstring BrandNameJp = L"テルヴァノール";
std::wstring ServiceVersionText;

namespace {

void ReplaceAll(std::wstring& text, const std::wstring& placeholder, const std::wstring& value)
{
    for (std::size_t at = text.find(placeholder); at != std::wstring::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

} // namespace

std::wstring ReplaceBrandNames(std::wstring text, bool withJapanese)
{
    if (withJapanese) {
        ReplaceAll(text, L"%BRAND_NAME_JP%", BrandNameJp);
    }
    ReplaceAll(text, L"%BRAND_NAME%", BrandName);
    return text;
}

} // namespace QLCOMMON
