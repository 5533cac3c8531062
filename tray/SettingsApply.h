#pragma once
// The settings dialogs' apply: the settings that differ from their snapshot go
// to the service as one settings message on the request pipe, and the service's
// one answer is judged.

#include <memory>

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENTGUI {

class SettingHandlerGui;

class SettingsApply {
public:
    // 0 when the service accepted the change; otherwise the id of the message
    // that says why not: TrayStrings::kSaveFailed (result 0x80040204),
    // kNoPermission (0x80040202), kApplyFailed (any other result, another
    // answer, none, or a message that could not be written). Without a clean
    // answer the request pipe is closed, so that a late one is never taken
    // for the answer to the next request.
    static int Run(SettingHandlerGui& settings, const std::shared_ptr<QLCOMMON::NamedPipe>& pipe);
};

} // namespace QLAGENTGUI
