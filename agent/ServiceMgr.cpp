#include "agent/ServiceMgr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "agent/AppMgr.h"
#include "platform/CommandRunner.h"
#include "platform/FileReplacer.h"
#include "platform/ServiceNotify.h"
#include "platform/StopSignals.h"
#include "platform/UnitStateBus.h"
#include "win-common/log/Logger.h"
#include "win-common/system/GetModulePath.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENT {

namespace {

using QLCOMMON::StringUtils;

// systemctl's daemon-reload, enable and disable are quick; a stop waits for
// the service, which systemd bounds by the unit's stop time-out.
constexpr std::chrono::seconds kSystemctlLimit{60};

// The program's path as one double-quoted word of ExecStart: quotes and
// backslashes escaped, and "%" and "$" doubled so that systemd takes neither
// as a specifier or a variable. None for a path with control characters.
std::optional<std::string> QuotedExecPath(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
        } else if (c == '%' || c == '$') {
            quoted += c;
        }
        quoted += c;
    }
    return quoted + "\"";
}

bool IsUnitNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '.' || c == '-';
}

} // namespace

std::shared_ptr<ServiceMgr> ServiceMgr::GetInstance()
{
    static const std::shared_ptr<ServiceMgr> s_instance = std::make_shared<ServiceMgr>();
    return s_instance;
}

ServiceMgr::ServiceMgr() : m_unit_state(std::make_shared<QLPLATFORM::UnitStateBus>())
{
}

ServiceMgr::~ServiceMgr()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void ServiceMgr::SetNames(const std::wstring& serviceName, const std::wstring& displayName,
                          const std::wstring& serviceId)
{
    m_service_name = serviceName;
    m_display_name = displayName;
    m_service_id = serviceId;
}

void ServiceMgr::SetUnitState(std::shared_ptr<const QLPLATFORM::IUnitState> state)
{
    m_unit_state = std::move(state);
}

std::string ServiceMgr::UnitName() const
{
    std::string name = StringUtils::WstringToString(m_service_name);
    for (char& c : name) {
        if (!IsUnitNameCharacter(c)) {
            c = '_';
        }
    }
    return name + ".service";
}

std::string ServiceMgr::UnitPath() const
{
    return m_unit_folder + "/" + UnitName();
}

bool ServiceMgr::Systemctl(const std::string& command, bool withUnit) const
{
    std::vector<std::string> args{"--no-ask-password", command};
    if (withUnit) {
        args.push_back(UnitName());
    }
    const std::optional<int> status = QLPLATFORM::CommandRunner(kSystemctlLimit).Run(m_systemctl, args);
    return status && *status == 0;
}

bool ServiceMgr::Install()
{
    const std::string program = StringUtils::WstringToString(QLCOMMON::GetModulePath(true));
    const std::optional<std::string> execPath = QuotedExecPath(program);
    if (program.empty() || !execPath) {
        return false;
    }
    std::string execStart = *execPath + " /service";
    if (!m_service_id.empty()) {
        // A service id holds only letters, digits, "_" and "-".
        execStart += " /service_id " + StringUtils::WstringToString(m_service_id);
    }
    const std::string unit = "# Written by tv_agent /install; tv_agent /remove deletes it.\n"
                             "[Unit]\n"
                             "Description=" +
                             StringUtils::WstringToString(m_display_name) +
                             "\n"
                             "After=network-online.target\n"
                             "Wants=network-online.target\n"
                             "\n"
                             "[Service]\n"
                             "Type=notify\n"
                             "NotifyAccess=main\n"
                             "ExecStart=" +
                             execStart +
                             "\n"
                             "Restart=on-failure\n"
                             "RestartSec=60\n"
                             "TimeoutStopSec=30\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=multi-user.target\n";
    int error = 0;
    if (!QLPLATFORM::FileReplacer().Replace(m_unit_folder, "." + UnitName() + ".tmp", UnitName(), unit, &error)) {
        return false;
    }
    // systemd reads units as root; everyone may read what the service runs.
    if (::chmod(UnitPath().c_str(), 0644) != 0) {
        return false;
    }
    return Systemctl("daemon-reload", false) && Systemctl("enable", true);
}

bool ServiceMgr::Remove()
{
    StopService();
    struct stat info {};
    if (::lstat(UnitPath().c_str(), &info) != 0) {
        return false;
    }
    Systemctl("disable", true);
    const bool removed = ::unlink(UnitPath().c_str()) == 0;
    Systemctl("daemon-reload", false);
    return removed;
}

bool ServiceMgr::StopService()
{
    using Clock = std::chrono::steady_clock;
    if (!m_unit_state) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + kStopServiceWait;
    for (;;) {
        const std::optional<std::string> state = m_unit_state->ActiveState(UnitName());
        if (!state) {
            return false;
        }
        if (*state == "activating" || *state == "reloading") {
            // Starting: wait for it to run before it can be stopped.
            if (Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (*state != "active") {
            // Stopped, stopping or failed: there is nothing this call stops.
            return false;
        }
        // systemctl stop returns once the stop job has ended.
        Systemctl("stop", true);
        const std::optional<std::string> after = m_unit_state->ActiveState(UnitName());
        if (after && (*after == "inactive" || *after == "failed")) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
    }
}

int ServiceMgr::ServiceMain()
{
    m_service_mode = true;
    return RunWorker();
}

int ServiceMgr::RunAsApp()
{
    m_service_mode = false;
    return RunWorker();
}

int ServiceMgr::RunWorker()
{
    QLPLATFORM::StopSignals::Block();
    ReportStatus(ServiceState::StartPending);
    const QLPLATFORM::StopSignals signals([this](int signalNumber) { ServiceCtrlHandler(signalNumber); });
    try {
        m_worker = std::thread([this] {
            const int result = RunApp();
            std::lock_guard<std::mutex> guard(m_worker_lock);
            m_worker_result = result;
            m_worker_done = true;
            m_worker_event.notify_all();
        });
    } catch (const std::system_error&) {
        ReportStatus(ServiceState::Stopped);
        return 1;
    }
    {
        std::unique_lock<std::mutex> lock(m_worker_lock);
        m_worker_event.wait(lock, [this] { return m_worker_done || m_stop_requested.load(); });
        if (!m_worker_event.wait_for(lock, kStopBound, [this] { return m_worker_done; })) {
            // Something holds up the stop: end without the clean-up rather than hang.
            QLCOMMON::Logger::Write(QLCOMMON::LOG_ERROR, L"tv-agent did not stop in time and ends now.");
            std::_Exit(1);
        }
    }
    m_worker.join();
    ReportStatus(ServiceState::Stopped);
    return m_worker_result;
}

void ServiceMgr::ServiceCtrlHandler(int /*signalNumber*/)
{
    ReportStatus(ServiceState::StopPending);
    m_stop_requested.store(true);
    AppMgr::RequestStopOfInstance();
    std::lock_guard<std::mutex> guard(m_worker_lock);
    m_worker_event.notify_all();
}

bool ServiceMgr::ReportStatus(ServiceState state)
{
    if (!m_service_mode) {
        return false;
    }
    switch (state) {
    case ServiceState::Running:
        QLPLATFORM::ServiceNotify::Ready();
        break;
    case ServiceState::StopPending:
        if (!m_stopping_reported.exchange(true)) {
            QLPLATFORM::ServiceNotify::Stopping();
        }
        break;
    case ServiceState::StartPending:
    case ServiceState::Stopped:
        // systemd sees the start until readiness and the stop when the process ends.
        break;
    }
    return true;
}

int ServiceMgr::RunApp()
{
    int result = 1;
    {
        AppMgr app;
        // A stop that came before the manager could be reached is not lost:
        // the handler sets the flag before it looks for the manager.
        if (m_stop_requested.load()) {
            app.RequestStop();
        }
        if (app.Init()) {
            ReportStatus(ServiceState::Running);
            app.Run();
            result = 0;
        }
        app.Close();
    }
    ReportStatus(ServiceState::StopPending);
    return result;
}

} // namespace QLAGENT
