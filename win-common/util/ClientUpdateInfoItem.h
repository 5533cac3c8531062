#pragma once
// One entry of the update description: the application and platform it is for,
// where its installer is, its version and the installer's options. All five
// empty means that no update was found.

#include <string>

namespace QLCOMMON {

struct ClientUpdateInfoItem {
    std::wstring application;
    std::wstring platform;
    std::wstring uri;
    std::wstring ver;
    std::wstring option;

    bool IsEmpty() const
    {
        return application.empty() && platform.empty() && uri.empty() && ver.empty() && option.empty();
    }
};

} // namespace QLCOMMON
