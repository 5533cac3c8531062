#pragma once
#include <optional>
#include <vector>

#include "win-common/pipe/MsgBase.h"
#include "win-common/pipe/SettingItem.h"

namespace QLCOMMON::SVC_UI_PRTCL {

// Settings, both ways between the service and the tray program.
class SettingMessage : public MsgBase {
public:
    SettingMessage() : MsgBase(MSG_SETTING_MESSAGE) {}

    // Sets the result and, when it is 0, a copy of the items (which may then not be
    // null); with another result the list is left alone and the frame carries no
    // items. False when the items cannot be copied or would not fit in a frame.
    bool SetItems(int32_t newResult, const std::vector<SettingItem>* newItems);

    bool Serialize(std::vector<uint8_t>& frame) override;
    int32_t Deserialize(const std::vector<uint8_t>& frame) override;

    std::vector<SettingItem> items;

private:
    // The frame's length with the items: none when it is beyond what a frame can be.
    static std::optional<uint32_t> FrameSize(const std::vector<SettingItem>& list);
};

} // namespace QLCOMMON::SVC_UI_PRTCL
