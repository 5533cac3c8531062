#include "tray/SettingHandlerGui.h"

#include "tray/RequestExchange.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SettingMessage.h"

namespace QLAGENTGUI {

using namespace QLCOMMON::SVC_UI_PRTCL;

SettingHandlerGui::SettingHandlerGui()
{
    RegisterStoreItems<Setting>();
}

int32_t SettingHandlerGui::Load(const std::shared_ptr<QLCOMMON::NamedPipe>& pipe)
{
    RequestSettings request;
    std::unique_ptr<MsgBase> answer;
    switch (RequestExchange::Run(request, MSG_SETTING_MESSAGE, pipe, true, answer)) {
    case RequestExchange::Outcome::Answered:
        break;
    case RequestExchange::Outcome::WrongAnswer:
        return RESULT_WRONG_TYPE;
    default:
        return QLCOMMON::E_FAIL;
    }
    if (answer->result != 0) {
        return answer->result;
    }
    if (!Receive(static_cast<const SettingMessage*>(answer.get()), this)) {
        QLCOMMON::Log(QLCOMMON::LOG_ERROR, QLCOMMON::LogRecord("The service's settings were refused; none was taken."));
        return QLCOMMON::E_FAIL;
    }
    return QLCOMMON::S_OK;
}

int32_t SettingHandlerGui::Send(bool changedOnly, const std::shared_ptr<QLCOMMON::NamedPipe>& pipe)
{
    return SettingHandler::Send(this, pipe, changedOnly);
}

void SettingHandlerGui::SaveSnapshot()
{
    TakeSnapshot(*this);
}

void SettingHandlerGui::RestoreSnapshot()
{
    SettingHandler::RestoreSnapshot(*this);
}

} // namespace QLAGENTGUI
