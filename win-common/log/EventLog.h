#pragma once
// The service's event log: information, warnings and errors mirrored into the
// system log under the service's source name.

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

    // Opens the source under the given name, when the name is not empty and no
    // source is open yet; a failure leaves none open. True when one is open after.
    static bool Open(const std::wstring& sourceName,
                     const std::string& socketPath = QLPLATFORM::SyslogSink::kDefaultSocketPath);

    // Registers the source at installation. The system log needs no registration,
    // so this only refuses an empty name.
    static bool Install(const std::wstring& sourceName);

    // One event for levels 1 (information), 2 (warning) and 3 (error), when a
    // settings store exists, a source is open and the text has 1 to
    // kMaxTextLength characters; anything else is dropped without a word.
    static void Report(LogLevel level, const std::wstring& text);
};

} // namespace QLCOMMON
