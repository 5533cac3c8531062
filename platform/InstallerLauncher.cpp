#include "platform/InstallerLauncher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

namespace {

constexpr uint64_t kBusCallMicroseconds = uint64_t{10} * 1000 * 1000;

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// errno values for this class's callers: never 0 or -1 for a failure.
int Failure(int error)
{
    return error > 0 ? error : EIO;
}

std::vector<char*> Pointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

int AppendTransientProperties(sd_bus_message* m, const std::vector<std::string>& argv, char** args)
{
    int r = sd_bus_message_open_container(m, 'a', "(sv)");
    if (r >= 0) {
        r = sd_bus_message_append(m, "(sv)", "Description", "s", "tv-agent update installer");
    }
    if (r >= 0) {
        // The unit goes away once the installer has ended, however it ended.
        r = sd_bus_message_append(m, "(sv)", "CollectMode", "s", "inactive-or-failed");
    }
    if (r >= 0) {
        r = sd_bus_message_open_container(m, 'r', "sv");
    }
    if (r >= 0) {
        r = sd_bus_message_append(m, "s", "ExecStart");
    }
    if (r >= 0) {
        r = sd_bus_message_open_container(m, 'v', "a(sasb)");
    }
    if (r >= 0) {
        r = sd_bus_message_open_container(m, 'a', "(sasb)");
    }
    if (r >= 0) {
        r = sd_bus_message_open_container(m, 'r', "sasb");
    }
    if (r >= 0) {
        r = sd_bus_message_append(m, "s", argv[0].c_str());
    }
    if (r >= 0) {
        r = sd_bus_message_append_strv(m, args);
    }
    if (r >= 0) {
        r = sd_bus_message_append(m, "b", 0);
    }
    for (int i = 0; i < 5 && r >= 0; ++i) {
        r = sd_bus_message_close_container(m);
    }
    return r;
}

// In the child between fork and exec only async-signal-safe calls.
[[noreturn]] void ReportAndExit(int report, int error)
{
    const ssize_t ignored = ::write(report, &error, sizeof error);
    static_cast<void>(ignored);
    _exit(127);
}

[[noreturn]] void RunInstaller(int reportFd, char** args)
{
    const int report = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 3);
    if (report < 0) {
        _exit(127);
    }
    if (::setsid() < 0) {
        ReportAndExit(report, errno);
    }
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        ReportAndExit(report, errno);
    }
    if (grandchild > 0) {
        _exit(0);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) {
        sigaction(number, &standard, nullptr);
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
        ReportAndExit(report, errno);
    }
    if (null > 2) {
        ::close(null);
    }
    // No descriptor of the service goes on into the installer (the report's is
    // close-on-exec already). Best effort: a kernel without the flag refuses it.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(args[0], args);
    ReportAndExit(report, errno);
}

} // namespace

int InstallerLauncher::Start(const std::vector<std::string>& argv)
{
    return UnderSystemdService() ? StartTransientUnit(argv) : Spawn(argv);
}

bool InstallerLauncher::UnderSystemdService()
{
    if (sd_booted() <= 0) {
        return false;
    }
    char* unit = nullptr;
    if (sd_pid_get_unit(0, &unit) < 0 || unit == nullptr) {
        return false;
    }
    const std::string name(unit);
    std::free(unit);
    char* userUnit = nullptr;
    // A process of a user's own service manager sits below user@<uid>.service.
    const bool userManaged = sd_pid_get_user_unit(0, &userUnit) >= 0;
    std::free(userUnit);
    return !userManaged && name.size() > 8 && name.compare(name.size() - 8, 8, ".service") == 0;
}

int InstallerLauncher::StartTransientUnit(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        return EINVAL;
    }
    static std::atomic<unsigned> s_count{0};
    const std::string unit =
        "tv_agent-installer-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count) + ".service";
    sd_bus* raw = nullptr;
    int r = sd_bus_open_system(&raw);
    if (r < 0) {
        return Failure(-r);
    }
    const std::unique_ptr<sd_bus, BusUnref> bus(raw);
    sd_bus_set_method_call_timeout(raw, kBusCallMicroseconds);
    sd_bus_message* rawMessage = nullptr;
    r = sd_bus_message_new_method_call(raw, &rawMessage, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                       "org.freedesktop.systemd1.Manager", "StartTransientUnit");
    if (r < 0) {
        return Failure(-r);
    }
    const std::unique_ptr<sd_bus_message, MessageUnref> message(rawMessage);
    std::vector<char*> args = Pointers(argv);
    r = sd_bus_message_append(rawMessage, "ss", unit.c_str(), "fail");
    if (r >= 0) {
        r = AppendTransientProperties(rawMessage, argv, args.data());
    }
    if (r >= 0) {
        r = sd_bus_message_append(rawMessage, "a(sa(sv))", 0);
    }
    if (r < 0) {
        return Failure(-r);
    }
    sd_bus_error error{};
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(raw, rawMessage, 0, &error, &reply);
    sd_bus_message_unref(reply);
    const int named = sd_bus_error_get_errno(&error);
    sd_bus_error_free(&error);
    return r >= 0 ? 0 : Failure(named > 0 ? named : -r);
}

int InstallerLauncher::Spawn(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        return EINVAL;
    }
    std::vector<char*> args = Pointers(argv);
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return Failure(errno);
    }
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        return Failure(errno);
    }
    if (child == 0) {
        RunInstaller(writing.Get(), args.data());
    }
    writing.Reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Nothing comes through when exec succeeded: the end closes on exec.
    int error = 0;
    size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = ::read(reading.Get(), reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (got == sizeof error) {
        return Failure(error);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ECHILD;
}

} // namespace QLPLATFORM
