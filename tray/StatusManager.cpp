#include "tray/StatusManager.h"

#include "tray/IStatusView.h"
#include "tray/RequestExchange.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLAGENTGUI {

using namespace QLCOMMON::SVC_UI_PRTCL;

void StatusManager::SetPipes(std::shared_ptr<QLCOMMON::NamedPipe> requestPipe,
                             std::shared_ptr<QLCOMMON::NamedPipe> statusPipe)
{
    m_request_pipe = std::move(requestPipe);
    m_status_pipe = std::move(statusPipe);
}

bool StatusManager::Show(const ConnectionState& post)
{
    // A failure without a text still has its reference number to show; turning
    // it down would only make the caller reconnect and get the same post again.
    return m_view != nullptr && m_view->ShowStatus(post.status, post.errorFlag, post.refNumber, post.text,
                                                   post.oldPasswordPeriod, post.passwordChangedAt);
}

bool StatusManager::ReadStatus()
{
    if (!m_status_pipe) {
        return false;
    }
    uint32_t waiting = 0;
    if (!m_status_pipe->Peek(&waiting)) {
        return false;
    }
    while (waiting > 4) {
        std::unique_ptr<MsgBase> post;
        const int32_t read = ReadMessage(m_status_pipe, post);
        if (!post || read != QLCOMMON::S_OK) {
            QLCOMMON::Log(QLCOMMON::LOG_DEBUG, QLCOMMON::LogRecord("Status post not taken.")
                                                   .Add(L"type", post ? static_cast<int64_t>(post->type) : -1)
                                                   .Add(L"hr", static_cast<int64_t>(read)));
            return false;
        }
        if (const auto* update = dynamic_cast<const ResponseCheckForUpdates*>(post.get())) {
            if (m_view != nullptr) {
                m_view->OnUpdateResult(update->outcome, update->restart);
            }
        } else if (const auto* state = dynamic_cast<const ConnectionState*>(post.get())) {
            if (state->result != 0) {
                return false;
            }
            Show(*state);
        } else {
            return false;
        }
        if (!m_status_pipe->Peek(&waiting)) {
            return false;
        }
    }
    return true;
}

bool StatusManager::QueryConnState(int32_t* state, int32_t* errorFlag)
{
    if (!m_request_pipe || state == nullptr || errorFlag == nullptr) {
        return false;
    }
    *state = -1;
    QLCOMMON::SVC_UI_PRTCL::QueryConnState request;
    std::unique_ptr<MsgBase> answer;
    if (RequestExchange::Run(request, MSG_CONNECTION_STATE, m_request_pipe, false, answer) !=
            RequestExchange::Outcome::Answered ||
        answer->result != 0) {
        return false;
    }
    const auto& post = static_cast<const ConnectionState&>(*answer);
    *state = post.status;
    *errorFlag = post.errorFlag;
    if (!Show(post)) {
        return false;
    }
    m_view->ShowPasswordNotice();
    return true;
}

} // namespace QLAGENTGUI
