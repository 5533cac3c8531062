#pragma once
// The pre-check's log lines. They go straight to the log file, never through the
// log hook: a failed pre-check is reported by its caller, not by these lines.

#include <string>

namespace QLCOMMON {

class CheckLog {
public:
    // A WARNING line with the item "thread".
    static void Warning(const char* message);
    // A DEBUG line with the item "thread".
    static void DebugWithThread(const char* message);
    // A DEBUG line without items.
    static void Debug(const std::string& message);
};

} // namespace QLCOMMON
