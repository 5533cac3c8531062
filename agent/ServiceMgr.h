#pragma once
// Binds the agent to the system's service manager, systemd: writes and enables
// the service's unit, stops the installed service, and runs the worker thread
// that carries the application manager, either as the service (with readiness
// and stopping notices) or as an ordinary process. In both modes SIGTERM and
// SIGINT are the stop control, taken on a thread of their own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace QLPLATFORM {
class IUnitState;
class UnitFile;
} // namespace QLPLATFORM

namespace QLAGENT {

class ServiceMgr {
public:
    // What the service manager is told.
    enum class ServiceState { StartPending, Running, StopPending, Stopped };

    static constexpr const char* kDefaultUnitFolder = "/etc/systemd/system";
    static constexpr const char* kDefaultSystemctl = "/usr/bin/systemctl";
    // How long a stop may take before the process ends without its clean-up,
    // within the unit's own stop time-out.
    static constexpr std::chrono::seconds kStopBound{25};
    // How long "/service_stop" waits for the service to have stopped.
    static constexpr std::chrono::seconds kStopServiceWait{45};
    // The service's descriptor limit (LimitNOFILE): its own few, every client
    // the two pipes keep at most, and the relays (see ServiceMgr.cpp).
    static constexpr int kDescriptorLimit = 4096;

    // The one instance, made on the first call (from the single-threaded start-up).
    static std::shared_ptr<ServiceMgr> GetInstance();

    ServiceMgr();
    ~ServiceMgr();
    ServiceMgr(const ServiceMgr&) = delete;
    ServiceMgr& operator=(const ServiceMgr&) = delete;

    // Names, set before any mode runs and only read afterwards.
    void SetNames(const std::wstring& serviceName, const std::wstring& displayName, const std::wstring& serviceId);
    const std::wstring& GetServiceName() const { return m_service_name; }
    const std::wstring& GetDisplayName() const { return m_display_name; }
    const std::wstring& GetServiceId() const { return m_service_id; }
    // The unit's file name: "tvclient.service", or with the id "tvclient_<id>.service".
    std::string UnitName() const;

    // Where units are written, the systemctl program and the reader of unit
    // states; replaced only at start-up (tests point them at their own).
    void SetUnitFolder(const std::string& folder) { m_unit_folder = folder; }
    // The folder of the settings and log files that the unit lets the service
    // write; the program's own folder unless set.
    void SetProgramFolder(const std::string& folder) { m_program_folder = folder; }
    void SetSystemctl(const std::string& path) { m_systemctl = path; }
    void SetUnitState(std::shared_ptr<const QLPLATFORM::IUnitState> state);

    // Writes (or rewrites) the unit, reloads systemd's units and enables it. The
    // unit confines the service to what it needs; a log folder named in the
    // settings file (LogDir) is made writable as it stands now: one named
    // later needs another "/install".
    bool Install();
    // Stops the service (its result not used), disables the unit and deletes
    // its file; true only when the unit existed and its file is gone.
    bool Remove();
    // True only when the service was running, was sent the stop and was then
    // seen stopped, within kStopServiceWait.
    bool StopService();

    // "/service": runs the worker under systemd; the worker's result.
    int ServiceMain();
    // "/run_as_app": runs the worker in the foreground; the worker's result.
    int RunAsApp();
    // The stop control (SIGTERM, SIGINT): asks the application manager to stop.
    void ServiceCtrlHandler(int signalNumber);
    // False outside the service mode; else tells systemd what it needs to know
    // of the state (readiness, stopping).
    bool ReportStatus(ServiceState state);

    // The worker thread's body: builds the application manager and drives it
    // through Init, Run and Close. 0, or 1 when the initialisation failed.
    int RunApp();

    bool IsStopRequested() const { return m_stop_requested.load(); }

private:
    int RunWorker();
    bool Systemctl(const std::string& command, bool withUnit) const;
    QLPLATFORM::UnitFile Unit() const;
    std::string ProgramFolder() const;

    bool m_service_mode = false;
    std::thread m_worker;
    std::atomic<bool> m_stop_requested{false};
    std::atomic<bool> m_stopping_reported{false};
    std::mutex m_worker_lock;
    std::condition_variable m_worker_event;
    bool m_worker_done = false;
    int m_worker_result = 0;
    std::wstring m_service_name = L"qlclient4.0";
    std::wstring m_display_name = L"Quillora4.0 Client Service";
    std::wstring m_service_id;
    std::string m_unit_folder = kDefaultUnitFolder;
    std::string m_program_folder;
    std::string m_systemctl = kDefaultSystemctl;
    std::shared_ptr<const QLPLATFORM::IUnitState> m_unit_state;
};

} // namespace QLAGENT
