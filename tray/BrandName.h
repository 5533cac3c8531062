#pragma once
// The product's names, which take the places of "%BRAND_NAME%" and
// "%BRAND_NAME_JP%" in the tray program's texts, and the service's version as
// the tray program last heard it. UI thread only.

#include <string>

namespace QLCOMMON {

extern const std::wstring BrandName;
extern const std::wstring BrandNameJp;
// The service's AppVersion as last loaded over the request pipe.
extern std::wstring ServiceVersionText;

// Every "%BRAND_NAME_JP%" replaced by BrandNameJp when withJapanese, and every
// "%BRAND_NAME%" by BrandName.
std::wstring ReplaceBrandNames(std::wstring text, bool withJapanese);

} // namespace QLCOMMON
