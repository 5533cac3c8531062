#pragma once
// The service's application manager: it owns every long-lived part of the
// agent, prepares the process at start-up (settings, log file, hooks, gRPC
// environment, Remote Desktop values), starts and stops the other threads, runs
// the status broadcast as the service's main loop, and holds the glue between
// the updater and the rest of the agent. The worker thread builds one and
// drives it: constructor, Init, Run (only after Init succeeded), Close, destructor.
//
// The manager is the set of remote connections as the login and the base
// connection see it: it hands their calls to the set it owns. The set, the
// login and the base connection take their parts by pointer, so the parts
// come first and the threads that use them end before they go (see the
// destructor).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "agent/Authentication.h"
#include "agent/BroadCastStatus.h"
#include "agent/IClientUpdater.h"
#include "agent/ILocalServerCheck.h"
#include "agent/IRemoteConnectionStarter.h"
#include "agent/IRemoteConnections.h"
#include "agent/IRequestServer.h"
#include "agent/RemoteConnectionSet.h"
#include "win-common/grpc/GRPCRequestFactory.h"
#include "win-common/log/LogLevel.h"
#include "win-common/util/Version.h"

namespace QLAGENT {

class AppMgr : public IRemoteConnectionStarter, public IRemoteConnections {
public:
    // The parts that the manager drives through their interfaces; any may be
    // empty, and the steps that use it are then skipped.
    struct Parts {
        std::unique_ptr<IRequestServer> requestServer;
        std::shared_ptr<ILocalServerCheck> localServerCheck;
        std::unique_ptr<IClientUpdater> updater;
    };

    // The service's own parts.
    AppMgr();
    explicit AppMgr(Parts parts);
    ~AppMgr() override;
    AppMgr(const AppMgr&) = delete;
    AppMgr& operator=(const AppMgr&) = delete;

    // The one manager of the process: set as the constructor's last step,
    // cleared as the destructor's first. Its users are parts that the manager
    // owns; a thread that it does not own goes through RequestStopOfInstance.
    static AppMgr* s_instance;

    // False only when the settings cannot be loaded.
    virtual bool Init();
    virtual void Close();
    // Returns once a stop has been requested, also one requested before Run.
    virtual void Run();

    // From any thread.
    void RequestStop();
    // RequestStop on the manager of the process, when there is one; safe
    // against the manager's construction and destruction on another thread.
    static void RequestStopOfInstance();

    // The base connection's and the logout's calls on the connection set.
    void StartRemoteConnection(const QLCOMMON::StartRemoteRequest& request) override;
    void RemoveAll() override;

    // The updater's callbacks. True while a remote connection is open.
    bool CheckRemoteConnCount();
    uint32_t OnCheckForUpdates(uint32_t result, const QLCOMMON::ClientUpdateInfoItem& item);
    uint32_t OnDownloadProgress(int64_t current, int64_t contentLength);

    // The service's log hook target: the log file, then the event log for every
    // level but the debug ones (2 warning, 3 error, anything else information).
    static void WriteLogLine(QLCOMMON::LogLevel level, const std::wstring& line);

    // The service's error hook target: the log file at ERROR and an error event.
    static void WriteErrorLine(const std::wstring& line);

    std::unique_ptr<IRequestServer> m_request_receiver;
    // Current gateway token and URI, and the maker of the gateway requests.
    QLCOMMON::GRPCRequestFactory m_request_factory;
    BroadCastStatus m_broadcast_status;
    std::atomic<bool> m_running{false};
    // The login/logout loop with its base connection.
    Authentication m_authentication;
    // Destroyed before the login, the status and the factory that its
    // connections use.
    RemoteConnectionSet m_remote_connections;
    std::unique_ptr<IClientUpdater> m_updater;
    QLCOMMON::Version m_version;

private:
    // Settings, then log file, language and hooks; false when the settings
    // cannot be loaded.
    bool PrepareSettingsAndLog(uint16_t languageIndex);
    void StartLocalServerCheck();
    // Run's start of the login loop and the automatic login.
    void StartLogin();
    Authentication::Parts LoginParts();

    static std::mutex s_instanceLock;

    std::atomic<bool> m_stop_requested{false};
    std::shared_ptr<ILocalServerCheck> m_local_server_check;
    std::jthread m_local_check_thread;
};

} // namespace QLAGENT
