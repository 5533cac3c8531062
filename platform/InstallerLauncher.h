#pragma once
// Starts a downloaded installer without waiting for it, so that it outlives
// the service it is about to replace: under systemd as a transient service of
// its own (the service's stop kills everything in the service's cgroup), else
// as a process in a session of its own, its standard streams on /dev/null,
// reaped by init. Always an argument vector, never a shell.

#include <string>
#include <vector>

namespace QLPLATFORM {

class InstallerLauncher {
public:
    // argv[0] is the installer's absolute path. 0 once it is started, else an
    // errno value (never 0 or -1).
    static int Start(const std::vector<std::string>& argv);

    // True when this process runs in a system service of systemd.
    static bool UnderSystemdService();
    // The installer as a transient unit "tv_agent-installer-<pid>-<n>.service",
    // started over the system bus (StartTransientUnit).
    static int StartTransientUnit(const std::vector<std::string>& argv);
    // The installer as a grandchild in a new session: the child that forks it
    // ends at once and is reaped here, so nothing is left for this process to wait for.
    static int Spawn(const std::vector<std::string>& argv);
};

} // namespace QLPLATFORM
