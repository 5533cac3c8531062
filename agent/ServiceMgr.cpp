#include "agent/ServiceMgr.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "agent/AppMgr.h"
#include "agent/SettingReaders.h"
#include "platform/CommandRunner.h"
#include "platform/MachineRegistry.h"
#include "platform/RuntimeFolder.h"
#include "platform/ServiceNotify.h"
#include "platform/StopSignals.h"
#include "platform/UnitFile.h"
#include "platform/UnitStateBus.h"
#include "win-common/log/Logger.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/system/GetModulePath.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENT {

namespace {

using QLCOMMON::StringUtils;

// systemctl's daemon-reload, enable and disable are quick; a stop waits for
// the service, which systemd bounds by the unit's stop time-out.
constexpr std::chrono::seconds kSystemctlLimit{60};

// The service's descriptors beside its pipe clients and relays: the log file,
// the sockets of the event log, of systemd and of the pipes, the pipes' lock
// files, gRPC's connection and wake-ups (about 20 in all when measured), with
// room for the few of a login or of a proxy script's helper.
constexpr int kOwnDescriptors = 64;
// A relay holds its connection to the desktop's port; while one starts, or when
// its gateway connection cannot share the base stream's, up to three more (the
// certificate pre-check, a proxy script's helper, its own gateway connection).
constexpr int kDescriptorsPerRelay = 4;
constexpr int kRelays = 900;
static_assert(ServiceMgr::kDescriptorLimit >= kOwnDescriptors + 2 * static_cast<int>(QLCOMMON::NamedPipe::kMaxClients) +
                                                  kRelays * kDescriptorsPerRelay,
              "the status and request pipes' clients and the relays fit in the service's descriptors");

// The service's place in /run and /var/lib, as its code uses them.
const std::string kRunFolder = "/run/";
const std::string kStateFolder = "/var/lib/";
static_assert(std::string_view(QLPLATFORM::RuntimeFolder::kSystemFolder).starts_with("/run/"));
static_assert(std::string_view(QLPLATFORM::MachineRegistry::kDefaultFolder).starts_with("/var/lib/"));

// One line of the unit that keeps the service from what it does not need, and
// what it protects (written above the line in the unit too).
struct Confinement {
    const char* line;
    const char* protects;
};

// What the service still needs is named where it is allowed: the program folder
// and a log folder (ReadWritePaths), the runtime and state folders, the address
// families, the capabilities. Starting an installer must go through systemd as
// a unit of its own (it could not write the system from inside this one), and
// the D-Bus socket to systemd stays reachable for that.
constexpr Confinement kConfinement[] = {
    {"NoNewPrivileges=yes", "No set-user-ID program or file capability raises the service or its helpers"},
    {"CapabilityBoundingSet=CAP_CHOWN CAP_DAC_OVERRIDE CAP_FOWNER CAP_KILL CAP_SETGID CAP_SETUID",
     "Root keeps only what the service uses: saving the settings and registry files with their owner and mode in "
     "folders of any owner (chown, fowner, dac_override), running the proxy script helper as nobody and "
     "judging a tray program's right to write the settings file as that program (setuid, setgid), and killing the "
     "helper at its time limit (kill)"},
    {"ProtectSystem=strict", "The whole file system is read-only but for the folders below"},
    {"UMask=0077", "Files the service makes are for root alone (the log names the account)"},
    {"PrivateTmp=yes", "No other program's temporary files are seen, and none of the service's left in /tmp"},
    {"ProtectHome=read-only", "Users' home folders cannot be changed"},
    {"PrivateDevices=yes", "No hardware devices; null, zero, random and the syslog socket stay"},
    {"ProtectKernelTunables=yes", "Kernel settings under /proc/sys and /sys cannot be changed"},
    {"ProtectKernelModules=yes", "No kernel module is loaded"},
    {"ProtectKernelLogs=yes", "The kernel log buffer is neither read nor written"},
    {"ProtectControlGroups=yes", "The control group tree cannot be changed"},
    {"ProtectClock=yes", "The clocks cannot be set"},
    {"ProtectHostname=yes", "The host name cannot be changed"},
    {"ProtectProc=invisible", "Other users' processes are not seen in /proc"},
    {"PrivateMounts=yes", "Mounts are neither taken from nor given to the system"},
    {"RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK",
     "Only local sockets (pipes, syslog, systemd, D-Bus), IPv4 and IPv6 (login, gateway, relays) and netlink (the "
     "resolver's address queries): no raw or packet sockets"},
    {"RestrictNamespaces=yes", "No namespaces are made"},
    {"RestrictRealtime=yes", "No real-time scheduling that could starve the machine"},
    {"RestrictSUIDSGID=yes", "No set-user-ID or set-group-ID file is made"},
    {"LockPersonality=yes", "The execution domain cannot be changed"},
    {"MemoryDenyWriteExecute=yes",
     "No memory is both writable and executable, so injected code cannot be run (neither the service nor its "
     "libraries, nor the proxy script helper's interpreter, make code at run time)"},
    {"SystemCallArchitectures=native", "No system calls of other architectures to get around the filters"},
    {"SystemCallFilter=~@clock @cpu-emulation @debug @module @mount @obsolete @raw-io @reboot @swap",
     "System calls of no use to the service are refused"},
    {"SystemCallErrorNumber=EPERM", "A refused system call fails as not permitted instead of ending the service"},
};

// A word as one double-quoted word of a unit line: quotes and backslashes
// escaped, and the characters of `doubled` doubled ("%" so that systemd takes
// no specifier, "$" where it would expand a variable). None for a word with
// control characters.
std::optional<std::string> QuotedWord(const std::string& word, std::string_view doubled)
{
    std::string quoted = "\"";
    for (const char c : word) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
        } else if (doubled.find(c) != std::string_view::npos) {
            quoted += c;
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string WithTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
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

QLPLATFORM::UnitFile ServiceMgr::Unit() const
{
    return QLPLATFORM::UnitFile(m_unit_folder, UnitName());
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

std::string ServiceMgr::ProgramFolder() const
{
    return WithTrailingSlash(m_program_folder.empty() ? StringUtils::WstringToString(QLCOMMON::GetModulePath(false))
                                                      : m_program_folder);
}

bool ServiceMgr::Install()
{
    const std::string program = StringUtils::WstringToString(QLCOMMON::GetModulePath(true));
    const std::optional<std::string> execPath = QuotedWord(program, "%$");
    const std::string programFolder = ProgramFolder();
    const std::optional<std::string> writableFolder = QuotedWord(programFolder, "%");
    if (program.empty() || !execPath || !writableFolder) {
        return false;
    }
    std::string execStart = *execPath + " /service";
    if (!m_service_id.empty()) {
        // A service id holds only letters, digits, "_" and "-".
        execStart += " /service_id " + StringUtils::WstringToString(m_service_id);
    }
    std::string confinement = "# The settings file, its saves (a new file renamed into place) and the log.\n"
                              "ReadWritePaths=" +
                              *writableFolder + "\n";
    const std::optional<std::string> logFolder = ReadLogFolder(programFolder);
    if (const std::optional<std::string> quoted = logFolder ? QuotedWord("-" + *logFolder, "%") : std::nullopt) {
        confinement += "# The log folder of the settings file; a missing one does not stop the start.\n"
                       "ReadWritePaths=" +
                       *quoted + "\n";
    }
    const std::string runtime = std::string(QLPLATFORM::RuntimeFolder::kSystemFolder).substr(kRunFolder.size());
    const std::string state = std::string(QLPLATFORM::MachineRegistry::kDefaultFolder).substr(kStateFolder.size());
    confinement += "# The pipes' sockets: made by systemd, open to every user's tray program, kept when one\n"
                   "# service of several stops.\n"
                   "RuntimeDirectory=" +
                   runtime +
                   "\n"
                   "RuntimeDirectoryMode=0755\n"
                   "RuntimeDirectoryPreserve=yes\n"
                   "# The machine registry's store, and the temporary folder, so that crash dumps and downloaded\n"
                   "# installers outlive the private /tmp and an installer run as a unit of its own can read them.\n"
                   "StateDirectory=" +
                   state +
                   "\n"
                   "Environment=TMPDIR=" +
                   std::string(QLPLATFORM::MachineRegistry::kDefaultFolder) + "\n";
    for (const Confinement& item : kConfinement) {
        confinement += std::string("# ") + item.protects + ".\n" + item.line + "\n";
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
                             "# Every tray program's connections and the relays fit, and no more.\n"
                             "LimitNOFILE=" +
                             std::to_string(kDescriptorLimit) + "\n" + confinement +
                             "\n"
                             "[Install]\n"
                             "WantedBy=multi-user.target\n";
    if (Unit().Write(unit) != 0) {
        return false;
    }
    return Systemctl("daemon-reload", false) && Systemctl("enable", true);
}

bool ServiceMgr::Remove()
{
    StopService();
    const QLPLATFORM::UnitFile unit = Unit();
    if (!unit.Exists()) {
        return false;
    }
    Systemctl("disable", true);
    const bool removed = unit.Remove() == 0;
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
