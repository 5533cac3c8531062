#include "tray/RequestExchange.h"

#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLAGENTGUI {

using QLCOMMON::LogRecord;

RequestExchange::Outcome RequestExchange::Run(QLCOMMON::SVC_UI_PRTCL::MsgBase& request, uint32_t answerType,
                                              const std::shared_ptr<QLCOMMON::NamedPipe>& pipe, bool waitWrite,
                                              std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase>& answer)
{
    answer.reset();
    if (!pipe) {
        return Outcome::NoPipe;
    }
    request.result = -1;
    if (!QLCOMMON::SVC_UI_PRTCL::WriteMessage(request, pipe, !waitWrite)) {
        pipe->Close();
        return Outcome::WriteFailed;
    }
    const int32_t read = QLCOMMON::SVC_UI_PRTCL::ReadMessage(pipe, answer);
    if (!answer && read != QLCOMMON::SVC_UI_PRTCL::RESULT_WRONG_TYPE) {
        pipe->Close();
        return Outcome::NoAnswer;
    }
    if (read != QLCOMMON::S_OK || answer->type != answerType) {
        QLCOMMON::Log(QLCOMMON::LOG_WARNING,
                      LogRecord("Unexpected answer on the request pipe; the connection is closed.")
                          .Add(L"request", static_cast<int64_t>(request.type))
                          .Add(L"answer", answer ? static_cast<int64_t>(answer->type) : -1)
                          .Add(L"hr", static_cast<int64_t>(read)));
        pipe->Close();
        return Outcome::WrongAnswer;
    }
    return Outcome::Answered;
}

} // namespace QLAGENTGUI
