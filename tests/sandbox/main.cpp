// ql-unit-sandbox: runs a program under what the service's unit asks of
// systemd, as far as a process can put itself under it: LimitNOFILE, UMask,
// CapabilityBoundingSet, NoNewPrivileges and the seccomp lines
// (SystemCallArchitectures, MemoryDenyWriteExecute, RestrictAddressFamilies,
// LockPersonality, SystemCallFilter with its error number). The file-system
// and namespace lines need systemd itself and are left out.
//
//   ql-unit-sandbox <unit file> <program> [arguments...]
//
// Exit 2: the unit asks for something this program cannot copy; 3: the filter
// did not take or does not refuse what it should; otherwise the program runs.

#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/sandbox/SeccompProgram.h"
#include "tests/sandbox/SystemCallGroups.h"
#include "tests/sandbox/UnitServiceLines.h"

namespace {

using QLSANDBOX::UnitServiceLines;

constexpr int kCannotCopy = 2;
constexpr int kNotConfined = 3;

int Fail(int status, const std::string& why)
{
    std::fprintf(stderr, "ql-unit-sandbox: %s\n", why.c_str());
    return status;
}

const std::map<std::string, int>& AddressFamilies()
{
    static const std::map<std::string, int> families = {
        {"AF_UNIX", AF_UNIX}, {"AF_INET", AF_INET}, {"AF_INET6", AF_INET6}, {"AF_NETLINK", AF_NETLINK}};
    return families;
}

const std::map<std::string, int>& Capabilities()
{
    static const std::map<std::string, int> capabilities = {
        {"CAP_CHOWN", CAP_CHOWN},
        {"CAP_DAC_OVERRIDE", CAP_DAC_OVERRIDE},
        {"CAP_DAC_READ_SEARCH", CAP_DAC_READ_SEARCH},
        {"CAP_FOWNER", CAP_FOWNER},
        {"CAP_KILL", CAP_KILL},
        {"CAP_SETGID", CAP_SETGID},
        {"CAP_SETUID", CAP_SETUID},
        {"CAP_NET_BIND_SERVICE", CAP_NET_BIND_SERVICE},
    };
    return capabilities;
}

const std::map<std::string, int>& ErrorNumbers()
{
    static const std::map<std::string, int> errors = {{"EPERM", EPERM}, {"EACCES", EACCES}, {"ENOSYS", ENOSYS}};
    return errors;
}

// The capabilities the unit keeps; all of them when it names none.
bool LimitCapabilities(const UnitServiceLines& unit, std::string& unknown)
{
    const std::vector<std::string> kept = unit.Words("CapabilityBoundingSet");
    if (kept.empty()) {
        return true;
    }
    std::vector<bool> keep(CAP_LAST_CAP + 1, false);
    for (const std::string& name : kept) {
        const auto found = Capabilities().find(name);
        if (found == Capabilities().end()) {
            unknown = name;
            return false;
        }
        keep[static_cast<std::size_t>(found->second)] = true;
    }
    for (int capability = 0; capability <= CAP_LAST_CAP; ++capability) {
        // A capability the running kernel does not have is not there to drop.
        if (!keep[static_cast<std::size_t>(capability)] && ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 &&
            errno != EINVAL) {
            return false;
        }
    }
    return true;
}

// The seccomp lines of the unit as one filter; false (with the line's word)
// for a word this program does not know.
bool BuildFilter(const UnitServiceLines& unit, QLSANDBOX::SeccompProgram& filter, std::string& unknown)
{
    if (unit.Value("SystemCallArchitectures") == "native") {
        filter.NativeOnly();
    }
    if (unit.IsYes("MemoryDenyWriteExecute")) {
        filter.DenyWriteExecute();
    }
    if (unit.Value("RestrictAddressFamilies")) {
        std::vector<int> families;
        for (const std::string& name : unit.Words("RestrictAddressFamilies")) {
            const auto found = AddressFamilies().find(name);
            if (found == AddressFamilies().end()) {
                unknown = name;
                return false;
            }
            families.push_back(found->second);
        }
        filter.AllowAddressFamilies(families);
    }
    if (unit.IsYes("LockPersonality")) {
        filter.LockPersonality();
    }
    std::vector<std::string> groups = unit.Words("SystemCallFilter");
    if (!groups.empty()) {
        if (groups.front().empty() || groups.front()[0] != '~') {
            unknown = "SystemCallFilter without ~";
            return false;
        }
        groups.front().erase(0, 1);
        for (const std::string& group : groups) {
            const std::optional<std::vector<long>> calls = QLSANDBOX::SystemCallGroups::Members(group);
            if (!calls) {
                unknown = group;
                return false;
            }
            for (const long call : *calls) {
                filter.Deny(call);
            }
        }
    }
    return true;
}

// What the filter must refuse now that it is in place.
std::string Unconfined(const UnitServiceLines& unit)
{
    if (unit.IsYes("MemoryDenyWriteExecute")) {
        void* both = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (both != MAP_FAILED) {
            return "a writable and executable mapping was made";
        }
        void* plain = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (plain == MAP_FAILED) {
            return "no mapping could be made";
        }
        const bool madeExecutable = ::mprotect(plain, 4096, PROT_READ | PROT_EXEC) == 0;
        ::munmap(plain, 4096);
        if (madeExecutable) {
            return "a mapping was made executable";
        }
    }
    if (unit.Value("RestrictAddressFamilies")) {
        const int packet = ::socket(AF_PACKET, SOCK_RAW, 0);
        if (packet >= 0 || errno != EAFNOSUPPORT) {
            return "a packet socket was not refused";
        }
    }
    if (unit.IsYes("LockPersonality") && ::personality(PER_LINUX32) != -1) {
        return "the personality was changed";
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Fail(kCannotCopy, "usage: ql-unit-sandbox <unit file> <program> [arguments...]");
    }
    try {
        const UnitServiceLines unit(argv[1]);
        if (const std::optional<std::string> limit = unit.Value("LimitNOFILE")) {
            const rlim_t count = std::stoul(*limit);
            const rlimit descriptors{count, count};
            if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
                return Fail(kCannotCopy, "LimitNOFILE: " + std::string(std::strerror(errno)));
            }
        }
        if (const std::optional<std::string> mask = unit.Value("UMask")) {
            ::umask(static_cast<mode_t>(std::stoul(*mask, nullptr, 8)));
        }
        std::string unknown;
        if (!LimitCapabilities(unit, unknown)) {
            return Fail(kCannotCopy, "CapabilityBoundingSet: " + unknown + std::strerror(errno));
        }
        if (unit.IsYes("NoNewPrivileges") && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
            return Fail(kCannotCopy, "NoNewPrivileges: " + std::string(std::strerror(errno)));
        }
        int error = EPERM;
        if (const std::optional<std::string> name = unit.Value("SystemCallErrorNumber")) {
            const auto found = ErrorNumbers().find(*name);
            if (found == ErrorNumbers().end()) {
                return Fail(kCannotCopy, "SystemCallErrorNumber: " + *name);
            }
            error = found->second;
        }
        QLSANDBOX::SeccompProgram filter(error);
        if (!BuildFilter(unit, filter, unknown)) {
            return Fail(kCannotCopy, "cannot copy " + unknown);
        }
        if (!filter.Install()) {
            return Fail(kNotConfined, "seccomp: " + std::string(std::strerror(errno)));
        }
        if (const std::string escape = Unconfined(unit); !escape.empty()) {
            return Fail(kNotConfined, escape);
        }
    } catch (const std::exception& e) {
        return Fail(kCannotCopy, e.what());
    }
    // LeakSanitizer stops the world with ptrace, which the unit refuses: a
    // program built with the address checker keeps every check but that one
    // here (the suite's other runs of it look for leaks).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string withoutLeaks = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    ::setenv("ASAN_OPTIONS", withoutLeaks.c_str(), 1);
    ::execv(argv[2], argv + 2);
    return Fail(127, std::string("cannot run ") + argv[2] + ": " + std::strerror(errno));
}
