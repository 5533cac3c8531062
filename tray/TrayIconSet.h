#pragma once
// The notification icon's three pictures (disconnected, error, connected): our
// own, built into the program, or with a service id the icon files of that
// name in the program's folder where they exist and can be read.

#include <QIcon>
#include <array>
#include <string>

namespace QLAGENTGUI {

// The icon files, in picture order.
extern const std::array<const wchar_t*, 3> IconFileNames;

class TrayIconSet {
public:
    // programFolder ends in "/"; overrides only with a service id.
    static std::array<QIcon, 3> Load(const std::wstring& serviceId, const std::wstring& programFolder);
    static std::array<QIcon, 3> BuiltIn();
};

} // namespace QLAGENTGUI
