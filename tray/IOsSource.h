#pragma once
#include <string>

namespace QLAGENTGUI {

// The operating system's name and version, for the diagnostics text.
class IOsSource {
public:
    virtual ~IOsSource() = default;
    // Empty when it cannot be read.
    virtual std::wstring OsVersionText() const = 0;
};

} // namespace QLAGENTGUI
