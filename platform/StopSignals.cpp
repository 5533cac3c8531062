#include "platform/StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdint>

namespace QLPLATFORM {

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

bool StopSignals::Block()
{
    const sigset_t set = StopSet();
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

StopSignals::StopSignals(Handler handler) : m_handler(std::move(handler))
{
    const sigset_t set = StopSet();
    m_signals.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    m_wake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (m_signals.IsValid() && m_wake.IsValid()) {
        m_thread = std::thread(&StopSignals::Watch, this);
    }
}

StopSignals::~StopSignals()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        while (write(m_wake.Get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
}

void StopSignals::Watch()
{
    for (;;) {
        pollfd entries[2] = {{m_signals.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries[1].revents != 0) {
            return;
        }
        signalfd_siginfo info{};
        while (read(m_signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            m_handler(static_cast<int>(info.ssi_signo));
        }
    }
}

} // namespace QLPLATFORM
