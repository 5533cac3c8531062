#pragma once
#include <string>

namespace QLAGENTGUI {

// Where the tray program writes its log, for the diagnostics text.
class ILogFolderSource {
public:
    virtual ~ILogFolderSource() = default;
    // Empty when the program has no log folder.
    virtual std::wstring LogFolder() const = 0;
};

} // namespace QLAGENTGUI
