#pragma once
// Our event log: single lines sent as syslog datagrams to the local syslog
// socket, facility "daemon", tagged with the source's identifier and our pid.
// Sending never blocks: when the socket is full or no daemon listens, the line
// is dropped, as an event log write is never worth stalling the caller.

#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

class SyslogSink {
public:
    // The severities we send (the syslog numbers; <syslog.h> is kept out of our
    // headers because its macros clash with the log level names).
    enum class Severity { Error = 3, Warning = 4, Info = 6 };

    static constexpr const char* kDefaultSocketPath = "/dev/log";

    // The identifier becomes the syslog tag; characters that would end a tag
    // (blanks, "[", "]", ":", controls) are written as "_".
    SyslogSink(std::string socketPath, const std::string& identifier);

    SyslogSink(const SyslogSink&) = delete;
    SyslogSink& operator=(const SyslogSink&) = delete;

    // False when no socket could be made; Send then does nothing.
    bool IsOpen() const { return m_fd.IsValid(); }

    // Safe to call from several threads at once: each line is one datagram.
    void Send(Severity severity, std::string_view text) const;

private:
    std::string m_socketPath;
    std::string m_tag;
    UniqueFd m_fd;
};

} // namespace QLPLATFORM
