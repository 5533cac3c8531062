#pragma once
// The log file writer: one line per call, appended to the program's log file as
//   time:<local time> <zone offset> TAB level:<name> TAB username:<user name> TAB <text>
// in UTF-8 with CR LF line ends. The file stays open, so that a line is written
// even when the process has no descriptor to spare; it is opened again when
// another file (or none) stands at its path, so that it can be moved or removed
// while the program runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/AppendFile.h"
#include "win-common/log/LogLevel.h"
#include "win-common/log/LogPathNotice.h"
#include "win-common/log/LogRecord.h"

namespace QLCOMMON {

class Logger {
public:
    // The user name of each line, read as the line is made (the program's Name
    // setting as it is at that moment); empty while none is given.
    using UserNameReader = std::function<std::string()>;

    // maxLevel is the highest level written; 0 writes nothing.
    Logger(std::wstring path, int32_t maxLevel, UserNameReader userName = {});

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The one writer of the process, made at start-up and kept until the end;
    // every write is silently dropped while it is null.
    static std::unique_ptr<Logger> s_instance;

    // Nothing happens for an empty text, a level outside 1..5 or above the maximum.
    static void Write(LogLevel level, const std::wstring& text);
    static void WriteRecord(LogLevel level, const LogRecord& record);
    // As Write, but an empty text still gives a line: these are the hook targets'
    // writes, and an empty line there is itself worth seeing.
    static void WriteDebug(LogLevel level, const std::wstring& text);
    static void WriteDebug(LogLevel level, const LogRecord& record);

    // "YYYY-M-D hh:mm:ss.mmm +hh:mm" in the local time zone; the offset is the one
    // in effect at that moment, daylight saving included.
    static std::wstring TimeStamp(std::chrono::system_clock::time_point when);

private:
    bool Accepts(LogLevel level) const;
    void Append(LogLevel level, const std::wstring& text);

    std::recursive_mutex m_lock;
    const int32_t m_maxLevel;
    const std::wstring m_path;
    const UserNameReader m_userName;
    LogPathNotice m_pathNotice;
    // Opened and written under the lock.
    QLPLATFORM::AppendFile m_file;
};

} // namespace QLCOMMON
