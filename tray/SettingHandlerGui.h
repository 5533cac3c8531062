#pragma once
// The tray program's settings: the service's values as last loaded over the
// request pipe, and the exchange table through which they are loaded and the
// edited ones sent back. Never read from or written to a file.

#include <cstdint>
#include <memory>

#include "tray/Setting.h"
#include "win-common/pipe/SettingHandler.h"

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENTGUI {

class SettingHandlerGui : public QLCOMMON::SettingHandler, public Setting {
public:
    // The common exchange items and the tray's eight.
    SettingHandlerGui();

    // Asks the service for its settings and takes them: S_OK; E_FAIL when the
    // request could not be written or nothing came back (the request pipe is then
    // closed) or the answer's items were refused (nothing of them taken);
    // RESULT_WRONG_TYPE when another message came (the pipe closed too); the
    // service's result when it refused.
    int32_t Load(const std::shared_ptr<QLCOMMON::NamedPipe>& pipe);

    // Sends every item, or with changedOnly those that differ from the snapshot.
    // The service's answer is read by the caller.
    int32_t Send(bool changedOnly, const std::shared_ptr<QLCOMMON::NamedPipe>& pipe);

    void SaveSnapshot();
    void RestoreSnapshot();
};

} // namespace QLAGENTGUI
