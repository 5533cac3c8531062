#pragma once
#include "win-common/pipe/NobodyMsgBase.h"

namespace QLCOMMON::SVC_UI_PRTCL {

// The messages that are a header alone differ only in their type.
template <uint32_t TYPE>
class HeaderOnlyMsg final : public NobodyMsgBase {
public:
    HeaderOnlyMsg() : NobodyMsgBase(TYPE) {}
};

using QueryConnState = HeaderOnlyMsg<MSG_QUERY_CONN_STATE>;
using RequestSettings = HeaderOnlyMsg<MSG_REQUEST_SETTINGS>;
using ResponseChgSettings = HeaderOnlyMsg<MSG_RESPONSE_CHG_SETTINGS>;
using QueryPermission = HeaderOnlyMsg<MSG_QUERY_PERMISSION>;
using RequestAuthen = HeaderOnlyMsg<MSG_REQUEST_AUTHEN>;
using ResponseAuthen = HeaderOnlyMsg<MSG_RESPONSE_AUTHEN>;
using RequestRelogin = HeaderOnlyMsg<MSG_REQUEST_RELOGIN>;
using RequestLogout = HeaderOnlyMsg<MSG_REQUEST_LOGOUT>;
using ResponseLogout = HeaderOnlyMsg<MSG_RESPONSE_LOGOUT>;
using RequestCheckForUpdates = HeaderOnlyMsg<MSG_REQUEST_CHECK_FOR_UPDATES>;
// Sent by the service only; no reader has a class for it.
using UpdateSettings = HeaderOnlyMsg<MSG_UPDATE_SETTINGS>;

} // namespace QLCOMMON::SVC_UI_PRTCL
