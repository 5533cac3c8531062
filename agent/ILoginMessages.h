#pragma once
// What the base connection asks of the login: the login/logout message loop's
// queue and the logged-in flag.

#include <cstdint>

namespace QLAGENT {

class ILoginMessages {
public:
    virtual ~ILoginMessages() = default;

    // Queues a message code for the login/logout loop: 2 logout, 11 start login
    // and retry. -1 when the loop refuses it.
    virtual int32_t SendMsg(int32_t code) = 0;
    virtual bool IsLoggedIn() = 0;
};

} // namespace QLAGENT
