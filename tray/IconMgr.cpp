#include "tray/IconMgr.h"

#include "tray/RequestExchange.h"
#include "tray/SettingHandlerGui.h"
#include "tray/StatusManager.h"
#include "win-common/error/Exception.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/PipeName.h"
#include "win-common/pipe/ResponsePermission.h"

namespace QLAGENTGUI {

using namespace QLCOMMON::SVC_UI_PRTCL;
using QLCOMMON::LogRecord;

IconMgr* IconMgr::s_instance = nullptr;

IconMgr::IconMgr(const QLCOMMON::Version& version, std::wstring serviceId, std::wstring programFolder,
                 std::function<void()> quit)
    : m_version(version), m_service_id(std::move(serviceId)), m_program_folder(std::move(programFolder)),
      m_quit(std::move(quit)), m_request_pipe(std::make_shared<QLCOMMON::NamedPipe>()),
      m_status_pipe(std::make_shared<QLCOMMON::NamedPipe>())
{
    s_instance = this;
    StatusManager::GetInstance()->SetPipes(m_request_pipe, m_status_pipe);
    StatusManager::GetInstance()->SetView(this);
}

IconMgr::~IconMgr()
{
    StatusManager::GetInstance()->SetView(nullptr);
    s_instance = nullptr;
}

void IconMgr::ClosePipes()
{
    m_status_pipe->Close();
    m_request_pipe->Close();
}

void IconMgr::OnTimer()
{
    if (m_status_pipe->IsConnected() && !StatusManager::GetInstance()->ReadStatus()) {
        ClosePipes();
    }
    // A service that serves its pipes counts as running.
    if (!m_status_pipe->IsConnected() &&
        !m_status_pipe->Open(QLCOMMON::PipeName::WithServiceId(QLCOMMON::PipeName::kStatus, m_service_id))) {
        return;
    }
    if (m_request_pipe->IsConnected() ||
        !m_request_pipe->Open(QLCOMMON::PipeName::WithServiceId(QLCOMMON::PipeName::kRequest, m_service_id))) {
        return;
    }
    int32_t state = -1;
    int32_t errorFlag = 0;
    if (!StatusManager::GetInstance()->QueryConnState(&state, &errorFlag)) {
        m_request_pipe->Close();
        return;
    }
    const std::shared_ptr<SettingHandlerGui> settings = SettingHandlerGui::GetInstance();
    const int32_t loaded = settings->Load(m_request_pipe);
    QLCOMMON::Log(QLCOMMON::LOG_INFO, LogRecord("Settings loaded.")
                                          .Add(L"hr", static_cast<int64_t>(loaded))
                                          .Add("AppVersion", settings->GetAppVersion()));
}

template <class Request>
bool IconMgr::Ask(uint32_t answerType)
{
    if (!m_request_pipe) {
        return false;
    }
    Request request;
    std::unique_ptr<MsgBase> answer;
    switch (RequestExchange::Run(request, answerType, m_request_pipe, false, answer)) {
    case RequestExchange::Outcome::Answered:
        return answer->result == 0;
    case RequestExchange::Outcome::WriteFailed:
        throw QLCOMMON::Exception(QLCOMMON::RC_000_007, "", 0);
    default:
        throw QLCOMMON::Exception(QLCOMMON::RC_029_004, "", 0);
    }
}

bool IconMgr::SendRequestAuthen()
{
    return Ask<RequestAuthen>(MSG_RESPONSE_AUTHEN);
}

bool IconMgr::SendRequestLogout()
{
    return Ask<RequestLogout>(MSG_RESPONSE_LOGOUT);
}

bool IconMgr::GetPermission(bool* first, bool* second, bool* third)
{
    if (!m_request_pipe->IsConnected() || first == nullptr || second == nullptr || third == nullptr) {
        return false;
    }
    QueryPermission request;
    std::unique_ptr<MsgBase> answer;
    if (RequestExchange::Run(request, MSG_RESPONSE_PERMISSION, m_request_pipe, false, answer) !=
            RequestExchange::Outcome::Answered ||
        answer->result != 0) {
        return false;
    }
    const auto& permission = static_cast<const ResponsePermission&>(*answer);
    *first = permission.flags[0];
    *second = permission.flags[1];
    *third = permission.flags[2];
    return true;
}

bool IconMgr::ShowStatus(int32_t state, int32_t errorFlag, int32_t refNumber, const std::wstring& text,
                         int32_t oldPasswordPeriod, int32_t passwordChangedAt)
{
    m_error_flag = errorFlag;
    m_old_password_period = oldPasswordPeriod;
    m_state = state;
    m_password_changed_at = passwordChangedAt;
    if ((state & 0x7FFF) > 4) {
        return false;
    }
    m_last_text = text;
    m_ref_number = refNumber;
    QLCOMMON::Log(QLCOMMON::LOG_INFO, LogRecord("Connection state shown.")
                                          .Add(L"state", static_cast<int64_t>(state))
                                          .Add(L"error", static_cast<int64_t>(errorFlag))
                                          .Add(L"ref", static_cast<int64_t>(refNumber))
                                          .Add(L"text", text));
    return true;
}

void IconMgr::ShowPasswordNotice()
{
    QLCOMMON::Log(QLCOMMON::LOG_DEBUG, LogRecord("Password age.")
                                           .Add(L"period", static_cast<int64_t>(m_old_password_period))
                                           .Add(L"changed", static_cast<int64_t>(m_password_changed_at)));
}

void IconMgr::OnUpdateResult(int32_t result, bool restart)
{
    QLCOMMON::Log(QLCOMMON::LOG_INFO, LogRecord("Update result.")
                                          .Add(L"result", static_cast<int64_t>(result))
                                          .Add(L"restart", static_cast<int64_t>(restart ? 1 : 0)));
    if (restart && m_restart == -1) {
        m_restart = 1;
        ClosePipes();
        if (m_quit) {
            m_quit();
        }
    }
}

} // namespace QLAGENTGUI
