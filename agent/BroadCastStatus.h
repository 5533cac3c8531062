#pragma once
// The status pipe: the service is its server and every tray program a client.
// Whatever changes what the tray programs show is posted here (connection
// state, password age, update notice, settings changed); the loop on the
// service's main thread accepts tray programs, drops those that have gone and
// broadcasts one message of each kind that is due to every client.
//
// Between passes the loop sleeps until there is something to do: a post, a
// tray program that connects, writes or goes, a pending write that can go on,
// or the stop. Posts made during a pass are seen by the next one; posts made
// close together share a pass.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agent/ILoginStatus.h"
#include "agent/StatusSender.h"
#include "agent/WakingFlag.h"
#include "platform/WakeEvent.h"
#include "win-common/pipe/ConnectionStatus.h"

namespace QLCOMMON {
class Exception;
class NamedPipe;
namespace SVC_UI_PRTCL {
class MsgBase;
}
} // namespace QLCOMMON

namespace QLAGENT {

// The login, the base connection and the remote connections post through the
// status interface, whose remembered error is kept in m_last_* under m_lock.
class BroadCastStatus : public ILoginStatus {
    // Readable after a wake-up until the loop takes it; made first, since the
    // flags below wake the loop through it.
    const QLPLATFORM::WakeEvent m_wake;

public:
    // The pipe's name, with "_" and the service id when one is set; no pipe is
    // made yet.
    explicit BroadCastStatus(const std::wstring& serviceId);
    ~BroadCastStatus() override;
    BroadCastStatus(const BroadCastStatus&) = delete;
    BroadCastStatus& operator=(const BroadCastStatus&) = delete;

    // Stores the state with its error in the record; the next pass sends it.
    // The status is checked by the broadcast, not here.
    void PostStatus(int32_t status, int32_t code, const std::wstring& text, int32_t flag);
    // The password's age from the login answer, sent with the unchanged state.
    void PostPasswordInfo(int32_t period, uint32_t changedAt) override;
    // The outcome of an update check; restart asks every tray program to
    // restart. Takes only the record's lock.
    void PostUpdateStatus(int32_t result, bool restart);
    // The remembered error is sent again without its flag, as Connecting or
    // as Disconnected, so the tray programs stop showing it.
    void CancelErrorStatusConnecting() override;
    void CancelErrorStatusDisconnected() override;

    // Each changes the remembered error and posts in one step under m_lock.
    void PostError(QLCOMMON::ConnectionStatus state, int32_t code, const std::wstring& text) override;
    void PostCleared(QLCOMMON::ConnectionStatus state) override;
    void PostKeepingError(QLCOMMON::ConnectionStatus state) override;
    void PostErrorKeepingState(int32_t code, const std::wstring& text) override;
    void NotifySettingsChanged() override;

    // The loop: returns once running is false, after dropping every client.
    void Run(const std::atomic<bool>& running);
    // Has the loop make a pass now: after a post, and after running was cleared.
    void Wake();

    const std::wstring& PipeName() const { return m_pipe_name; }
    // The service's status record: the posts write it, the passes send it, and
    // the request server answers a tray program's question with it.
    StatusSender& Record() { return m_record; }

    // The broadcaster lock, re-entrant: whoever reads or writes the remembered
    // error holds it, and may post while holding it.
    std::recursive_mutex m_lock;
    WakingFlag m_settings_changed{m_wake};
    // The last error shown to the tray programs.
    int32_t m_last_error_flag = 0;
    int32_t m_last_code = 0;
    std::wstring m_last_text;

private:
    void CancelErrorStatus(QLCOMMON::ConnectionStatus status);
    // Blocks until Wake, a pipe event or a while without either.
    void WaitForWork(const std::atomic<bool>& running);
    void Listen();
    void Accept();
    // Drops the clients that have gone and those that wrote to the pipe.
    void DropGoneClients();
    void SendConnectionState();
    void SendUpdateNotice();
    void SendSettingsChanged();
    // Sends to every client in turn; a client whose send throws, or whose
    // previous message is still pending, is dropped and the pass goes on with
    // the next.
    template <typename SendTo>
    void ForEachClient(int stage, SendTo sendTo);
    // Writes without waiting; a failed write closes the client and throws "#000-007".
    static void WriteOrThrow(QLCOMMON::SVC_UI_PRTCL::MsgBase& message,
                             const std::shared_ptr<QLCOMMON::NamedPipe>& client, const char* what);
    // Drops the client at index (the caller goes on with the one that followed)
    // and reports why.
    void DropClient(std::size_t index, int stage, const QLCOMMON::Exception& failure);

    StatusSender m_record;
    std::vector<std::shared_ptr<QLCOMMON::NamedPipe>> m_clients;
    std::shared_ptr<QLCOMMON::NamedPipe> m_listen_pipe;
    const std::wstring m_pipe_name;
    WakingFlag m_status_changed{m_wake};
    WakingFlag m_update_notice{m_wake};
};

} // namespace QLAGENT
