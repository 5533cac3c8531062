#pragma once
// A seccomp filter made of the rules systemd applies for a unit's lines, so
// that a process can put itself under them without systemd. Calls that no rule
// refuses are allowed.

#include <linux/filter.h>

#include <vector>

namespace QLSANDBOX {

class SeccompProgram {
public:
    // A refused call fails with this error number (SystemCallErrorNumber=).
    explicit SeccompProgram(int errorNumber);

    // SystemCallArchitectures=native: calls of another ABI are refused.
    void NativeOnly() { m_nativeOnly = true; }
    // MemoryDenyWriteExecute=yes: no mapping both writable and executable, no
    // mapping made executable afterwards, no executable shared memory.
    void DenyWriteExecute();
    // RestrictAddressFamilies=: sockets of other families fail with EAFNOSUPPORT.
    void AllowAddressFamilies(const std::vector<int>& families);
    // LockPersonality=yes: the personality may be asked, not changed.
    void LockPersonality();
    // SystemCallFilter=~...: the call is refused.
    void Deny(long call);

    // Puts the calling thread under the filter (inherited across exec); false,
    // with errno, when the kernel refuses it.
    bool Install() const;

private:
    void Load(unsigned offset);
    void Refuse(int error);
    // Skips the next `count` instructions unless the call number is `call`.
    void OnlyFor(long call, unsigned count);

    int m_error;
    bool m_nativeOnly = false;
    std::vector<sock_filter> m_rules;
};

} // namespace QLSANDBOX
