#include "platform/CrashSignals.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace QLPLATFORM {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kSignalCount = std::size(kSignals);
// Room for the filter's report and the stack walk, beyond the kernel's minimum.
constexpr size_t kStackBytes = 64UL * 1024;

std::atomic<CrashSignals::Filter> g_filter{nullptr};
// The thread that handles the crash; 0 while there is none.
std::atomic<pid_t> g_owner{0};
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
stack_t g_previousStack;
void* g_stack = nullptr;
size_t g_stackSize = 0;

void Handle(int signo, siginfo_t* info, void*)
{
    const auto self = static_cast<pid_t>(syscall(SYS_gettid));
    pid_t owner = 0;
    if (g_owner.compare_exchange_strong(owner, self)) {
        if (const CrashSignals::Filter filter = g_filter.load()) {
            filter(info);
        }
    } else if (owner != self) {
        // Another thread crashed first; it writes the dump and ends the process.
        for (;;) {
            pause();
        }
    }
    // The default action, once this handler returns: the process ends by the
    // signal and the system writes its core file. A signal raised here stays
    // pending until then, since the handler blocks it.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signo, &fallback, nullptr);
    raise(signo);
}

void RestoreStack()
{
    stack_t previous = g_previousStack;
    previous.ss_flags &= SS_DISABLE;
    sigaltstack(&previous, nullptr);
}

void RestoreHandlers(size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
}

} // namespace

bool CrashSignals::Install(Filter filter)
{
    g_filter.store(filter);
    if (g_installed) {
        return true;
    }
    const long minimum = sysconf(_SC_MINSIGSTKSZ);
    const size_t size = kStackBytes + (minimum > 0 ? static_cast<size_t>(minimum) : 0);
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        return false;
    }
    stack_t ours{};
    ours.ss_sp = stack;
    ours.ss_size = size;
    if (sigaltstack(&ours, &g_previousStack) != 0) {
        const int error = errno;
        munmap(stack, size);
        errno = error;
        return false;
    }
    struct sigaction action {};
    action.sa_sigaction = Handle;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signo : kSignals) {
        sigaddset(&action.sa_mask, signo);
    }
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            const int error = errno;
            RestoreHandlers(i);
            RestoreStack();
            munmap(stack, size);
            errno = error;
            return false;
        }
    }
    g_stack = stack;
    g_stackSize = size;
    g_owner.store(0);
    g_installed = true;
    return true;
}

void CrashSignals::Uninstall()
{
    if (!g_installed) {
        return;
    }
    RestoreHandlers(kSignalCount);
    RestoreStack();
    munmap(g_stack, g_stackSize);
    g_stack = nullptr;
    g_filter.store(nullptr);
    g_installed = false;
}

} // namespace QLPLATFORM
