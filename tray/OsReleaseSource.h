#pragma once
// The OS text that the login reports too: the distribution's name and version
// from os-release and the kernel's release from uname.

#include "tray/IOsSource.h"

namespace QLAGENTGUI {

class OsReleaseSource : public IOsSource {
public:
    std::wstring OsVersionText() const override;
};

} // namespace QLAGENTGUI
