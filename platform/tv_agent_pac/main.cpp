// tv_agent_pac: evaluates one proxy auto-configuration script for one URL.
//
// Started by the service for each resolution with the URL and its host as
// arguments; reads the script on descriptor 3 until the service closes its
// side, writes FindProxyForURL's answer back on descriptor 3 and exits 0.
// Exit 1: the script failed; 2: the helper could not be set up. The service
// kills it at its wall-clock limit. Scripts come from the network: this
// process runs without privileges, with bounded memory (not in a sanitizer
// build, see platform/SanitizerBuild.h) and no core file.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <grp.h>
#include <pacparser.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/SanitizerBuild.h"

namespace {

constexpr int kChannelFd = 3;
constexpr rlim_t kMaxMemoryBytes = rlim_t{256} << 20;
constexpr uid_t kNobody = 65534;

int Discard(const char*, va_list)
{
    return 0;
}

bool DropPrivileges()
{
    if (geteuid() != 0) {
        return true;
    }
    uid_t uid = kNobody;
    gid_t gid = kNobody;
    if (const passwd* entry = getpwnam("nobody")) {
        uid = entry->pw_uid;
        gid = entry->pw_gid;
    }
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && setuid(0) != 0;
}

bool LimitMemory()
{
    if (QLPLATFORM::kSanitizerBuild) {
        return true; // the sanitizer's shadow memory does not fit in the bound
    }
    const rlimit memory{kMaxMemoryBytes, kMaxMemoryBytes};
    return setrlimit(RLIMIT_AS, &memory) == 0;
}

bool Limit()
{
    const rlimit core{0, 0};
    return setrlimit(RLIMIT_CORE, &core) == 0 && LimitMemory() && prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 &&
           DropPrivileges() && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

bool ReadScript(std::string& script)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(kChannelFd, buffer, sizeof(buffer));
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        script.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAnswer(const char* answer)
{
    size_t left = std::strlen(answer);
    while (left > 0) {
        const ssize_t n = write(kChannelFd, answer, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        answer += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string script;
    if (argc != 3 || !Limit() || !ReadScript(script)) {
        return 2;
    }
    pacparser_set_error_printer(&Discard);
    if (pacparser_init() == 0 || pacparser_parse_pac_string(script.c_str()) == 0) {
        return 1;
    }
    // The answer belongs to the script engine, which frees it itself.
    const char* answer = pacparser_find_proxy(argv[1], argv[2]);
    if (answer == nullptr) {
        return 1;
    }
    return WriteAnswer(answer) ? 0 : 2;
}
