#include "agent/LocalServerCheck.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>

#include "platform/UnitStateBus.h"
#include "win-common/log/Logger.h"
#include "win-common/system/RegistryUtil.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENT {

using QLCOMMON::Logger;
using QLCOMMON::RegistryUtil;
using Reach = QLPLATFORM::IUnitState::Reach;

namespace {

constexpr wchar_t kTerminalServerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
constexpr wchar_t kRdpTcpKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp";

void Progress(const wchar_t* text)
{
    Logger::Write(QLCOMMON::LOG_ANNOYING, text);
}

void Failure(const std::wstring& text)
{
    Logger::Write(QLCOMMON::LOG_WARNING, text);
}

void ExceptionText(const std::exception& e)
{
    try {
        Failure(QLCOMMON::StringUtils::StringToWstring(e.what()));
    } catch (const std::exception&) {
        // A text that cannot be converted (or no memory to do it): the code still tells.
    }
}

// A state in which xrdp.service takes connections.
bool RunningLike(const std::string& state)
{
    return state == "active" || state == "reloading";
}

} // namespace

LocalServerCheck::LocalServerCheck(SettingsReader settings)
    : LocalServerCheck(Parts{std::make_shared<QLPLATFORM::UnitStateBus>(),
                             std::make_shared<QLPLATFORM::TcpListenTable>(), std::make_shared<LoginClock>(),
                             std::move(settings)})
{
}

LocalServerCheck::LocalServerCheck(Parts parts) : m_parts(std::move(parts))
{
}

int32_t LocalServerCheck::CheckLocalServer(std::stop_token stop)
{
    if (!m_parts.settings().check) {
        return kPassed;
    }
    m_absence_logged = false;
    int32_t result = kOutOfMemory;
    try {
        Progress(L"CheckLocalServer...Start");
        result = CheckLocalServerConfig();
        if (result == kPassed) {
            Progress(L"CheckLocalServer... Success");
            result = WaitLocalServerListening(stop);
            if (result == kPassed) {
                return kPassed;
            }
        }
    } catch (const std::exception& e) {
        ExceptionText(e);
    }
    Failure(L"CheckLocalServer...End, error= " + std::to_wstring(result));
    return result;
}

int32_t LocalServerCheck::CheckLocalServerConfig()
{
    const int32_t result = CheckTerminalServerRegistry();
    return result != kPassed ? result : CheckTermServiceStartType();
}

int32_t LocalServerCheck::CheckTerminalServerRegistry()
{
    uint32_t value = 0;
    if (RegistryUtil::GetRegDword(kTerminalServerKey, L"TSEnabled", &value) && value == 0) {
        Progress(L"TSEnabled = 0.");
        return kRemoteDesktopOff;
    }
    value = 0;
    if (RegistryUtil::GetRegDword(kTerminalServerKey, L"fDenyTSConnections", &value) && value == 1) {
        Progress(L"fDenyTSConnections = 1");
        return kConnectionsDenied;
    }
    return kPassed;
}

Reach LocalServerCheck::AskServiceManager()
{
    const Reach reach = m_parts.units->ManagerReach();
    if (reach == Reach::Refused) {
        Failure(L"OpenScm failed.");
    } else if (reach == Reach::Absent && !m_absence_logged) {
        m_absence_logged = true;
        Progress(L"No system bus with systemd: xrdp.service's start type and state are not checked, only its port.");
    }
    return reach;
}

int32_t LocalServerCheck::CheckTermServiceStartType()
{
    const Reach reach = AskServiceManager();
    if (reach != Reach::Reachable) {
        return reach == Reach::Absent ? kPassed : kNoServiceManager;
    }
    const std::optional<std::string> load = m_parts.units->LoadState(kUnit);
    if (!load) {
        Failure(L"GetSvcConfig failed.");
        return kConfigUnreadable;
    }
    if (*load == "not-found") {
        Failure(L"OpenSvc failed.");
        return kNoService;
    }
    // A masked unit cannot be started at all, as a disabled Windows service.
    if (*load == "masked") {
        Failure(L"Disable Service.");
        return kServiceDisabled;
    }
    return kPassed;
}

std::optional<uint16_t> LocalServerCheck::RemoteDesktopPort()
{
    uint32_t port = UINT32_MAX;
    RegistryUtil::GetRegDword(kRdpTcpKey, L"PortNumber", &port);
    // Nothing listens on port 0 or beyond 65535: such a value names no port.
    if (port == 0 || port > UINT16_MAX) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(port);
}

int64_t LocalServerCheck::Now() const
{
    return static_cast<int64_t>(m_parts.clock->GetTickCount64());
}

int32_t LocalServerCheck::WaitLocalServerListening(const std::stop_token& stop)
{
    const Reach reach = AskServiceManager();
    if (reach == Reach::Refused) {
        return kNoServiceManager;
    }
    const bool watchService = reach == Reach::Reachable;
    if (watchService) {
        const std::optional<std::string> load = m_parts.units->LoadState(kUnit);
        if (!load || *load == "not-found") {
            Failure(L"OpenSvc failed.");
            return kNoService;
        }
    }
    const std::optional<uint16_t> port = RemoteDesktopPort();
    if (!port) {
        return kNotListening;
    }
    const int64_t checkTime = m_parts.settings().checkTimeSeconds;
    // In 64 bits, a CheckTime of any 32-bit value stays far from an overflow.
    const int64_t deadline = Now() + checkTime * 1000;

    std::mutex lock;
    std::condition_variable wakeup;
    const std::stop_callback wakeOnStop(stop, [&] {
        std::lock_guard guard(lock);
        wakeup.notify_all();
    });
    int32_t result = kNotListening;
    while (Now() <= deadline) {
        bool running = true;
        if (watchService) {
            const std::optional<std::string> state = m_parts.units->ActiveState(kUnit);
            if (!state) {
                Failure(L"GetSvcValue failed.");
                result = kStateUnreadable;
                break;
            }
            running = RunningLike(*state);
        }
        if (running) {
            result = IsTcpPortListening(*port);
            if (result == kPassed) {
                break;
            }
        }
        std::unique_lock guard(lock);
        // A stop that came while polling is seen here; one that comes later wakes the wait.
        if (stop.stop_requested()) {
            break;
        }
        m_parts.clock->WaitFor(wakeup, guard, kPollInterval);
        if (stop.stop_requested()) {
            break;
        }
    }
    if (Now() > deadline) {
        result = result != kPassed ? kTimedOut : kListeningTooLate;
    }
    return result;
}

int32_t LocalServerCheck::IsTcpPortListening(uint16_t port)
{
    try {
        return m_parts.listeners->Listening(port) ? kPassed : kNotListening;
    } catch (const std::exception& e) {
        ExceptionText(e);
        return kOutOfMemory;
    }
}

} // namespace QLAGENT
