#pragma once
// What the base connection asks of the login: the login/logout message loop's
// queue and the logged-in flag.

#include <cstdint>

namespace QLAGENT {

class ILoginMessages {
public:
    // The message codes of SendMsg.
    enum Message : int32_t {
        MSG_LOGIN = 1,
        MSG_LOGOUT = 2,
        MSG_RELOGIN = 3,
        MSG_START_LOGIN_RETRY = 11,
        MSG_STOP_LOGIN_RETRY = 12,
        MSG_END_LOOP = 13,
        MSG_CANCEL_ERROR_STATUS = 14,
        // As 11, but the first attempt waits as after a failed one: the base
        // connection's answer to a dropped stream, which must not bring the
        // login server a new login every few seconds.
        MSG_START_LOGIN_RETRY_AFTER_WAIT = 15,
    };

    virtual ~ILoginMessages() = default;

    // Queues a message code for the login/logout loop; -1 when the loop refuses it.
    virtual int32_t SendMsg(int32_t code) = 0;
    virtual bool IsLoggedIn() = 0;
};

} // namespace QLAGENT
