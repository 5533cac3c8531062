#pragma once
// The service's one status record: the connection state the tray programs are
// shown (with its text, reference number and error flag), the password's age
// from the login answer and the last update notice; and the write of the record
// as a connection-state message to one tray program.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/ConnectionStatus.h"

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENT {

class StatusSender {
public:
    // A wire value of QLCOMMON::ConnectionStatus. None (-1) and Disconnecting
    // (4) are accepted by the broadcast but never posted.
    static bool IsValidStatus(int32_t status);

    // Writes the record as one connection-state message without waiting for it
    // to go. Throws QLCOMMON::Exception "#010-002" for an empty pipe and
    // "#000-007" when the write fails (the pipe is closed then). The record is
    // copied under its lock and written after the lock is released, so that no
    // poster waits for a tray program.
    void Send(const std::shared_ptr<QLCOMMON::NamedPipe>& pipe);
    // The record as a connection-state message, copied under the lock.
    QLCOMMON::SVC_UI_PRTCL::ConnectionState Message();

    // Every field is read and written under m_lock. Lock order: the
    // broadcaster's lock, then this one; no pipe is written while it is held.
    int32_t m_status = QLCOMMON::ToWire(QLCOMMON::ConnectionStatus::Disconnected);
    int32_t m_flag = 0;
    std::wstring m_text;
    int32_t m_code = 0;
    int32_t m_password_period = 0;
    uint32_t m_password_changed_at = 0;
    bool m_update_restart = false;
    int32_t m_update_result = 0;
    std::recursive_mutex m_lock;
};

} // namespace QLAGENT
