#pragma once
// The start-up check of the PC's own Remote Desktop server, xrdp: that Remote
// Desktop is enabled and allowed in the machine registry, that xrdp.service is
// not masked, and that it runs and listens on the Remote Desktop port. It only
// reads: it changes neither xrdp's configuration nor its service. Its findings
// go straight to the log file (never through the log hook, so never to the
// event log), and its result code is for the log alone.
//
// Where there is no systemd to ask (containers, CI: xrdp runs without it), the
// unit's checks are skipped with one log line and the port alone decides.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "agent/ILocalServerCheck.h"
#include "agent/LoginClock.h"
#include "platform/IUnitState.h"
#include "platform/TcpListenTable.h"

namespace QLAGENT {

class LocalServerCheck : public ILocalServerCheck {
public:
    // Result codes, each also written into the check's last log line.
    static constexpr int32_t kPassed = 0;
    static constexpr int32_t kRemoteDesktopOff = 1;  // "TSEnabled" is 0
    static constexpr int32_t kConnectionsDenied = 2; // "fDenyTSConnections" is 1
    static constexpr int32_t kNotListening = 3;      // no port, or the port not seen listening
    static constexpr int32_t kNoServiceManager = 6;  // the system bus cannot be used
    static constexpr int32_t kNoService = 7;         // xrdp.service does not exist
    static constexpr int32_t kConfigUnreadable = 10; // its load state cannot be read
    static constexpr int32_t kServiceDisabled = 11;  // xrdp.service is masked
    static constexpr int32_t kOutOfMemory = 12;      // a standard exception (out of memory)
    static constexpr int32_t kTimedOut = 13;         // the time limit passed first
    static constexpr int32_t kListeningTooLate = 14; // seen listening, but after the time limit
    static constexpr int32_t kStateUnreadable = 15;  // its active state cannot be read

    static constexpr const char* kUnit = "xrdp.service";
    static constexpr std::chrono::milliseconds kPollInterval{10};

    // The check's settings as they stand at one moment.
    struct Settings {
        bool check = false;           // CheckLocalServer
        int32_t checkTimeSeconds = 0; // CheckTime
    };
    // Asked at each check (whether to check) and at each wait for the server
    // (how long).
    using SettingsReader = std::function<Settings()>;

    // What the check reads besides the machine registry; every part is set.
    struct Parts {
        std::shared_ptr<const QLPLATFORM::IUnitState> units;
        std::shared_ptr<const QLPLATFORM::TcpListenTable> listeners;
        std::shared_ptr<LoginClock> clock;
        SettingsReader settings;
    };

    // The running system's: systemd over the system bus, /proc, the monotonic clock.
    explicit LocalServerCheck(SettingsReader settings);
    explicit LocalServerCheck(Parts parts);

    // Skipped (0, no log line) when the CheckLocalServer setting is off. A
    // stop ends the wait for the server at once.
    int32_t CheckLocalServer(std::stop_token stop) override;

    // The registry check, then (when it passed) the start-type check.
    int32_t CheckLocalServerConfig();
    // 0, 1 or 2; values that cannot be read pass.
    int32_t CheckTerminalServerRegistry();
    // 0, 6, 7, 10 or 11; 0 without a service manager to ask.
    int32_t CheckTermServiceStartType();
    // Waits up to CheckTime seconds for xrdp.service to run and its port to
    // listen: 0, 3, 6, 7, 13, 14 or 15.
    int32_t WaitLocalServerListening(const std::stop_token& stop);
    // 0 listening, 3 not seen, 12 on a standard exception.
    int32_t IsTcpPortListening(uint16_t port);

private:
    // Whether systemd can be asked. A bus that cannot be used is logged as a
    // failure; no systemd at all is logged once, as the unit's checks are skipped.
    QLPLATFORM::IUnitState::Reach AskServiceManager();
    // The port to watch: "PortNumber" when it is a TCP port.
    static std::optional<uint16_t> RemoteDesktopPort();
    int64_t Now() const;

    Parts m_parts;
    bool m_absence_logged = false;
};

} // namespace QLAGENT
