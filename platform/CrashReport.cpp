#include "platform/CrashReport.h"

#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "generated/QLVersion.h"

namespace QLPLATFORM {

namespace {

constexpr int kMaxFrames = 64;

const char* SignalName(int signo)
{
    switch (signo) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "";
    }
}

// Collects the report in a fixed buffer: no allocation in a signal handler.
class Text {
public:
    explicit Text(int fd) : m_fd(fd) {}

    Text& Put(const char* text)
    {
        while (*text != '\0' && m_ok) {
            if (m_used == sizeof m_buffer) {
                Flush();
            }
            m_buffer[m_used++] = *text++;
        }
        return *this;
    }

    Text& Decimal(long long value)
    {
        char digits[24];
        char* p = digits + sizeof digits;
        *--p = '\0';
        unsigned long long rest =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            *--p = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (value < 0) {
            *--p = '-';
        }
        return Put(p);
    }

    // "0x" and 16 hexadecimal digits: a pointer at the host's width.
    Text& Pointer(const void* pointer)
    {
        char digits[2 + 2 * sizeof(uintptr_t) + 1] = "0x";
        auto value = reinterpret_cast<uintptr_t>(pointer);
        for (size_t i = 2 * sizeof(uintptr_t); i > 0; --i, value >>= 4) {
            digits[1 + i] = "0123456789abcdef"[value & 0xF];
        }
        digits[sizeof digits - 1] = '\0';
        return Put(digits);
    }

    bool Flush()
    {
        size_t done = 0;
        while (m_ok && done < m_used) {
            const ssize_t n = write(m_fd, m_buffer + done, m_used - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            m_ok = n > 0;
            done += m_ok ? static_cast<size_t>(n) : 0;
        }
        m_used = 0;
        return m_ok;
    }

private:
    int m_fd;
    bool m_ok = true;
    size_t m_used = 0;
    char m_buffer[512];
};

} // namespace

void CrashReport::Prepare()
{
    void* frames[1];
    backtrace(frames, 1);
}

bool CrashReport::Write(int fd, const siginfo_t* info)
{
    const int savedErrno = errno;
    Text text(fd);
    text.Put("tv_agent crash report\nversion: ").Put(QL_VERSION_TEXT).Put("\n");
    if (info != nullptr) {
        text.Put("signal: ").Decimal(info->si_signo).Put(" ").Put(SignalName(info->si_signo)).Put("\n");
        text.Put("code: ").Decimal(info->si_code).Put("\n");
        // Only a fault the kernel raised has an address; a signal sent by a
        // process (abort) holds the sender there instead.
        if (info->si_code > 0) {
            text.Put("address: ").Pointer(info->si_addr).Put("\n");
        }
    }
    text.Put("process: ").Decimal(getpid()).Put("\n");
    text.Put("thread: ").Decimal(syscall(SYS_gettid)).Put("\n");
    text.Put("backtrace:\n");
    bool ok = text.Flush();
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Writes straight to the descriptor, one line a frame, without allocating.
    backtrace_symbols_fd(frames, count, fd);
    errno = savedErrno;
    return ok;
}

} // namespace QLPLATFORM
