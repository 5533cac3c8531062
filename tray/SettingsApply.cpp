#include "tray/SettingsApply.h"

#include "tray/SettingHandlerGui.h"
#include "tray/TrayStrings.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/pipe/MsgHeader.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLAGENTGUI {

using namespace QLCOMMON::SVC_UI_PRTCL;

namespace {

constexpr int32_t kResultSaveFailed = static_cast<int32_t>(0x80040204u);

} // namespace

int SettingsApply::Run(SettingHandlerGui& settings, const std::shared_ptr<QLCOMMON::NamedPipe>& pipe)
{
    if (!pipe) {
        return TrayStrings::kApplyFailed;
    }
    if (settings.Send(true, pipe) != QLCOMMON::S_OK) {
        pipe->Close();
        QLCOMMON::Log(QLCOMMON::LOG_WARNING, QLCOMMON::LogRecord("The changed settings could not be sent."));
        return TrayStrings::kApplyFailed;
    }
    std::unique_ptr<MsgBase> answer;
    const int32_t read = ReadMessage(pipe, answer);
    if (read != QLCOMMON::S_OK || !answer || answer->type != MSG_RESPONSE_CHG_SETTINGS) {
        pipe->Close();
        QLCOMMON::Log(QLCOMMON::LOG_WARNING, QLCOMMON::LogRecord("No answer to the changed settings.")
                                                 .Add(L"hr", static_cast<int64_t>(read))
                                                 .Add(L"answer", answer ? static_cast<int64_t>(answer->type) : -1));
        return TrayStrings::kApplyFailed;
    }
    QLCOMMON::Log(
        QLCOMMON::LOG_INFO,
        QLCOMMON::LogRecord("Settings change answered.").Add(L"result", static_cast<int64_t>(answer->result)));
    switch (answer->result) {
    case 0:
        return 0;
    case kResultSaveFailed:
        return TrayStrings::kSaveFailed;
    case RESULT_NOT_PERMITTED:
        return TrayStrings::kNoPermission;
    default:
        return TrayStrings::kApplyFailed;
    }
}

} // namespace QLAGENTGUI
