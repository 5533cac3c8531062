#pragma once
// The service's event log: information, warnings and errors mirrored into the
// system log under the service's source name.

#include <functional>
#include <memory>
#include <string>

#include "platform/SyslogSink.h"
#include "win-common/log/LogLevel.h"

namespace QLCOMMON {

class EventLog {
public:
    // The open event source; null while none is open.
    static std::unique_ptr<QLPLATFORM::SyslogSink> s_source;

    // The longest text an event carries; longer texts are not reported.
    static constexpr size_t kMaxTextLength = 31839;

    // Whether events are reported at this moment; asked at every report.
    using Gate = std::function<bool()>;

    // Opens the source under the given name, when the name is not empty and no
    // source is open yet; a failure leaves none open. True when one is open after.
    // The gate comes with the source (none: every event is reported).
    static bool Open(const std::wstring& sourceName,
                     const std::string& socketPath = QLPLATFORM::SyslogSink::kDefaultSocketPath, Gate gate = {});

    // Registers the source at installation. The system log needs no registration,
    // so this only refuses an empty name.
    static bool Install(const std::wstring& sourceName);

    // One event for levels 1 (information), 2 (warning) and 3 (error), when a
    // source is open, its gate lets the event through and the text has 1 to
    // kMaxTextLength characters; anything else is dropped without a word.
    static void Report(LogLevel level, const std::wstring& text);

private:
    static Gate s_gate;
};

} // namespace QLCOMMON
