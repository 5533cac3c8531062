#include "tests/sandbox/SeccompProgram.h"

#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>

namespace QLSANDBOX {

namespace {

#if defined(__x86_64__)
constexpr unsigned kNativeArchitecture = AUDIT_ARCH_X86_64;
// Calls of the x32 ABI share the architecture and carry this bit.
constexpr unsigned kX32Bit = 0x40000000;
#elif defined(__aarch64__)
constexpr unsigned kNativeArchitecture = AUDIT_ARCH_AARCH64;
constexpr unsigned kX32Bit = 0;
#else
#error "the sandbox knows the system call ABI of x86-64 and arm64 only"
#endif

constexpr unsigned kNumber = offsetof(seccomp_data, nr);
constexpr unsigned kArchitecture = offsetof(seccomp_data, arch);

// The low 32 bits of an argument, which hold the flags and numbers looked at here.
constexpr unsigned Argument(unsigned index)
{
    return static_cast<unsigned>(offsetof(seccomp_data, args)) + 8 * index;
}

sock_filter Statement(unsigned short code, unsigned value)
{
    return sock_filter{code, 0, 0, value};
}

sock_filter Jump(unsigned short code, unsigned value, unsigned char ifTrue, unsigned char ifFalse)
{
    return sock_filter{code, ifTrue, ifFalse, value};
}

unsigned ErrorAction(int error)
{
    return SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
}

} // namespace

SeccompProgram::SeccompProgram(int errorNumber) : m_error(errorNumber)
{
}

void SeccompProgram::Load(unsigned offset)
{
    m_rules.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offset));
}

void SeccompProgram::Refuse(int error)
{
    m_rules.push_back(Statement(BPF_RET | BPF_K, ErrorAction(error)));
}

void SeccompProgram::OnlyFor(long call, unsigned count)
{
    Load(kNumber);
    m_rules.push_back(
        Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, static_cast<unsigned char>(count)));
}

void SeccompProgram::DenyWriteExecute()
{
    const unsigned both = PROT_WRITE | PROT_EXEC;
    OnlyFor(SYS_mmap, 4);
    Load(Argument(2));
    m_rules.push_back(Statement(BPF_ALU | BPF_AND | BPF_K, both));
    m_rules.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, both, 0, 1));
    Refuse(m_error);
    for (const long call : {static_cast<long>(SYS_mprotect), static_cast<long>(SYS_pkey_mprotect)}) {
        OnlyFor(call, 3);
        Load(Argument(2));
        m_rules.push_back(Jump(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 0, 1));
        Refuse(m_error);
    }
    OnlyFor(SYS_shmat, 3);
    Load(Argument(2));
    m_rules.push_back(Jump(BPF_JMP | BPF_JSET | BPF_K, SHM_EXEC, 0, 1));
    Refuse(m_error);
}

void SeccompProgram::AllowAddressFamilies(const std::vector<int>& families)
{
    const auto count = static_cast<unsigned>(families.size());
    OnlyFor(SYS_socket, count + 3);
    Load(Argument(0));
    for (unsigned i = 0; i < count; ++i) {
        // Found: on to the return that allows it, past the refusal.
        m_rules.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(families[i]),
                               static_cast<unsigned char>(count - i), 0));
    }
    Refuse(EAFNOSUPPORT);
    m_rules.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

void SeccompProgram::LockPersonality()
{
    // Asking (0xffffffff) and the Linux personality the process has are allowed.
    OnlyFor(SYS_personality, 4);
    Load(Argument(0));
    m_rules.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, 0xffffffffU, 2, 0));
    m_rules.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
    Refuse(m_error);
}

void SeccompProgram::Deny(long call)
{
    OnlyFor(call, 1);
    Refuse(m_error);
}

bool SeccompProgram::Install() const
{
    std::vector<sock_filter> program;
    if (m_nativeOnly) {
        program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, kArchitecture));
        program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, kNativeArchitecture, 1, 0));
        program.push_back(Statement(BPF_RET | BPF_K, ErrorAction(m_error)));
        if (kX32Bit != 0) {
            program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, kNumber));
            program.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, kX32Bit, 0, 1));
            program.push_back(Statement(BPF_RET | BPF_K, ErrorAction(m_error)));
        }
    }
    program.insert(program.end(), m_rules.begin(), m_rules.end());
    program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

} // namespace QLSANDBOX
