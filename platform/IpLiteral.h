#pragma once
// An IP address written as text, in the forms inet_pton reads: four decimal
// parts for IPv4 ("127.0.0.1"), the colon forms for IPv6 ("::1"). Never a
// name, and never resolved.

#include <string>

namespace QLPLATFORM {

class IpLiteral {
public:
    enum class Kind { None, IPv4, IPv6 };

    static IpLiteral Parse(const std::string& text);

    Kind GetKind() const { return m_kind; }
    // An IPv4 address in 127.0.0.0/8, or the IPv6 address ::1 itself.
    bool IsLoopback() const { return m_loopback; }

private:
    IpLiteral(Kind kind, bool loopback) : m_kind(kind), m_loopback(loopback) {}

    Kind m_kind;
    bool m_loopback;
};

} // namespace QLPLATFORM
