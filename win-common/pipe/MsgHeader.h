#pragma once
#include <cstdint>

namespace QLCOMMON::SVC_UI_PRTCL {

// The head of every frame between the service and the tray program: four 32-bit
// little-endian values, size (of the whole frame), type, version and result.
struct MsgHeader {
    uint32_t size;
    uint32_t type;
    uint32_t version;
    int32_t result;

    static constexpr uint32_t kSize = 16;
    static constexpr uint32_t kMaxFrameSize = 0x100000;
    static constexpr uint32_t kVersion = 1;
    // The result of a message that has not been given one.
    static constexpr int32_t kResultNotSet = -2;
};

// Message types. 3 to 6 were never used.
enum MsgType : uint32_t {
    MSG_QUERY_CONN_STATE = 1,
    MSG_CONNECTION_STATE = 2,
    MSG_REQUEST_SETTINGS = 7,
    MSG_SETTING_MESSAGE = 8,
    MSG_RESPONSE_CHG_SETTINGS = 9,
    MSG_QUERY_PERMISSION = 10,
    MSG_RESPONSE_PERMISSION = 11,
    MSG_REQUEST_AUTHEN = 12,
    MSG_RESPONSE_AUTHEN = 13,
    MSG_REQUEST_RELOGIN = 14,
    MSG_REQUEST_LOGOUT = 15,
    MSG_RESPONSE_LOGOUT = 16,
    MSG_REQUEST_CHECK_FOR_UPDATES = 17,
    MSG_RESPONSE_CHECK_FOR_UPDATES = 18,
    MSG_UPDATE_SETTINGS = 19,
};

// Protocol results (HRESULT values) besides the standard ones.
inline constexpr int32_t RESULT_WRONG_TYPE = static_cast<int32_t>(0x80040200u);
inline constexpr int32_t RESULT_WRONG_VERSION = static_cast<int32_t>(0x80040201u);
inline constexpr int32_t RESULT_NOT_PERMITTED = static_cast<int32_t>(0x80040202u);

} // namespace QLCOMMON::SVC_UI_PRTCL
