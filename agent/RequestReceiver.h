#pragma once
// The request pipe: the service is its server and every tray program a client.
// One thread accepts tray programs and answers their requests: connection
// state, settings read and change, permission, connect, reconnect, disconnect
// and update check. Whatever can change the service needs the client's
// permission, which is its right to write the settings file.
//
// No client can hold the others up: bytes are taken as they come and a request
// is served only once its frame is whole; a reply goes out without waiting, and
// a client that has not taken its previous reply is dropped instead of waited
// for. The pipe layer caps the number of clients.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/IClientUpdater.h"
#include "agent/IRequestServer.h"
#include "agent/ProxySetting.h"
#include "agent/SettingHandlerService.h"
#include "platform/WakeEvent.h"
#include "win-common/pipe/FrameCollector.h"
#include "win-common/util/ClientUpdateInfoItem.h"

namespace QLCOMMON {
class NamedPipe;
namespace SVC_UI_PRTCL {
class MsgBase;
}
} // namespace QLCOMMON

namespace QLAGENT {

class BroadCastStatus;
class ILoginMessages;
class SettingMgr;

class RequestReceiver : public IRequestServer {
public:
    // What the server works with; the owner keeps each alive while the thread
    // runs. Without a login no message is posted; without an updater an update
    // check starts nothing; without the broadcast, whose status record the
    // connection state is read from, that request is not answered.
    struct Parts {
        std::wstring serviceId;
        SettingMgr* settings = nullptr;
        ILoginMessages* login = nullptr;
        IClientUpdater* updater = nullptr;
        // The proxy settings the updater's proxy is resolved from after a change.
        ProxySetting::Store proxy;
        BroadCastStatus* broadcast = nullptr;
        IClientUpdater::ProgressCallback progress;
        // Asks the service to stop, after an update's installer was started.
        std::function<void()> requestStop;
    };

    explicit RequestReceiver(Parts parts);
    ~RequestReceiver() override;
    RequestReceiver(const RequestReceiver&) = delete;
    RequestReceiver& operator=(const RequestReceiver&) = delete;

    void Start() override;
    void Stop() override;
    // The request loop until Stop: passes at least 10 ms apart, each made once
    // there is something to do (a tray program that connects, writes or goes, a
    // reply that can go on, the next try at a listening end, the stop).
    void Run();

    // Whether the client at the other end of the pipe could open the settings
    // file for writing, judged as that client; a missing file permits no one.
    bool IsClientPermitted(const QLCOMMON::NamedPipe& client) const;

    // The outcome of an update check that a tray program asked for (on the
    // updater's check thread): saved check time, notice to every tray program,
    // and the installation of an update found.
    uint32_t OnCheckForUpdates(uint32_t result, const QLCOMMON::ClientUpdateInfoItem& item);

    const std::wstring& PipeName() const { return m_pipe_name; }

    // Pauses between attempts to make the listening end after a failure.
    static constexpr std::chrono::milliseconds kFirstRetry{100};
    static constexpr std::chrono::milliseconds kLastRetry{10000};

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};

private:
    using Clock = std::chrono::steady_clock;

    struct Client {
        std::shared_ptr<QLCOMMON::NamedPipe> pipe;
        QLCOMMON::SVC_UI_PRTCL::FrameCollector frames;
    };

    void ThreadMain(std::mutex& lock, std::condition_variable& ready, bool& started);
    // Sleeps until the next pass is due.
    void WaitForWork();
    void Listen();
    void Accept();
    // False: the client is to go.
    bool Serve(Client& client);
    bool Dispatch(const std::shared_ptr<QLCOMMON::NamedPipe>& pipe, QLCOMMON::SVC_UI_PRTCL::MsgBase& message,
                  int32_t readResult, bool permitted);
    bool SendConnectionState(const std::shared_ptr<QLCOMMON::NamedPipe>& pipe);
    bool SendSettings(const std::shared_ptr<QLCOMMON::NamedPipe>& pipe, int32_t result);
    int32_t ChangeSettings(const QLCOMMON::SVC_UI_PRTCL::MsgBase& message);
    void RefreshUpdaterProxy();
    void StartCheckForUpdates();
    void Post(int32_t code);
    // Hands the reply to the pipe without waiting; false when the client has not
    // taken its previous reply yet or the write failed.
    static bool Reply(QLCOMMON::SVC_UI_PRTCL::MsgBase& reply, const std::shared_ptr<QLCOMMON::NamedPipe>& pipe);
    void DropFailed(std::size_t index, const char* reason);

    const Parts m_parts;
    const std::wstring m_pipe_name;
    // The settings exchange of the requests that read and change the settings.
    SettingHandlerService m_settings_exchange;
    std::vector<Client> m_clients;
    std::thread m_thread;
    // Local state of the loop: the listening end and when the next one may be made.
    std::shared_ptr<QLCOMMON::NamedPipe> m_listen_pipe;
    Clock::time_point m_next_listen{};
    std::chrono::milliseconds m_retry{kFirstRetry};
    // A requested update check has started and not handed its outcome over yet.
    std::atomic<bool> m_check_running{false};
    // Readable once Stop has asked the loop to end.
    const QLPLATFORM::WakeEvent m_wake;
};

} // namespace QLAGENT
