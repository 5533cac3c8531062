#include "agent/StatusSender.h"

#include "win-common/error/Exception.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLAGENT {

bool StatusSender::IsValidStatus(int32_t status)
{
    using QLCOMMON::ConnectionStatus;
    using QLCOMMON::ToWire;
    return (status >= ToWire(ConnectionStatus::None) && status <= ToWire(ConnectionStatus::Disconnecting)) ||
           status == ToWire(ConnectionStatus::FailedWithoutCode);
}

void StatusSender::Send(const std::shared_ptr<QLCOMMON::NamedPipe>& pipe)
{
    if (!pipe) {
        throw QLCOMMON::Exception(QLCOMMON::RC_010_002, "The status pipe is missing.");
    }
    QLCOMMON::SVC_UI_PRTCL::ConnectionState message = Message();
    if (!QLCOMMON::SVC_UI_PRTCL::WriteMessage(message, pipe, true)) {
        pipe->Close();
        throw QLCOMMON::Exception(QLCOMMON::RC_000_007, "The connection state could not be written.");
    }
}

QLCOMMON::SVC_UI_PRTCL::ConnectionState StatusSender::Message()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    QLCOMMON::SVC_UI_PRTCL::ConnectionState message;
    message.result = 0;
    message.status = m_status;
    message.errorFlag = m_flag;
    message.refNumber = m_code;
    message.oldPasswordPeriod = m_password_period;
    message.passwordChangedAt = static_cast<int32_t>(m_password_changed_at);
    message.text = m_text;
    return message;
}

} // namespace QLAGENT
