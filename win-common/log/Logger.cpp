#include "win-common/log/Logger.h"

#include <cstdlib>
#include <ctime>

#include "platform/LocalTime.h"
#include "win-common/log/LogRecord.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/UnicodeCodec.h"
#include "win-common/text/WinFormat.h"

namespace QLCOMMON {

std::unique_ptr<Logger> Logger::s_instance;

namespace {

// The stamp's fields for a moment the system cannot break down: the C
// library's zeroed time.
QLPLATFORM::LocalTime UnknownTime()
{
    QLPLATFORM::LocalTime time;
    time.year = 1900;
    time.month = 1;
    return time;
}

const wchar_t* LevelName(LogLevel level)
{
    static const wchar_t* const names[] = {L"INFO", L"WARNING", L"ERROR", L"DEBUG", L"ANNOYING"};
    return names[level - LOG_INFO];
}

// The file holds what a Windows text-mode stream writes: every line feed, the
// ones inside the text too, becomes CR LF.
std::string ToFileBytes(const std::wstring& line)
{
    const std::string utf8 = UnicodeCodec::ToUtf8(line);
    std::string bytes;
    bytes.reserve(utf8.size() + 2);
    for (const char c : utf8) {
        if (c == '\n') {
            bytes.push_back('\r');
        }
        bytes.push_back(c);
    }
    bytes.append("\r\n");
    return bytes;
}

// A text conversion that failed anywhere in the process, as a warning.
void ReportConversionFailure(const char* function, const char* what)
{
    Logger::WriteRecord(LOG_WARNING, LogRecord(what).AddFunction(function));
}

} // namespace

Logger::Logger(std::wstring filePath, int32_t level, UserNameReader userName)
    : m_maxLevel(level), m_path(std::move(filePath)), m_userName(std::move(userName))
{
    StringUtils::SetFailureReport(&ReportConversionFailure);
}

bool Logger::Accepts(LogLevel level) const
{
    return level >= LOG_INFO && level <= LOG_ANNOYING && level <= m_maxLevel;
}

void Logger::Write(LogLevel level, const std::wstring& text)
{
    if (s_instance && s_instance->Accepts(level) && !text.empty()) {
        s_instance->Append(level, text);
    }
}

void Logger::WriteRecord(LogLevel level, const LogRecord& record)
{
    if (s_instance && s_instance->Accepts(level)) {
        Write(level, record.ToString());
    }
}

void Logger::WriteDebug(LogLevel level, const std::wstring& text)
{
    if (s_instance && s_instance->Accepts(level)) {
        s_instance->Append(level, text);
    }
}

void Logger::WriteDebug(LogLevel level, const LogRecord& record)
{
    if (s_instance && s_instance->Accepts(level)) {
        s_instance->Append(level, record.ToString());
    }
}

// Everything is built and converted before the lock is taken: the user name is
// read (the settings store's lock held only while it is copied) before the
// writer's lock, and nothing done under the writer's lock can log again.
void Logger::Append(LogLevel level, const std::wstring& text)
{
    std::wstring line = L"time:" + TimeStamp(std::chrono::system_clock::now());
    line.append(L"\tlevel:").append(LevelName(level));
    line.append(L"\tusername:").append(m_userName ? StringUtils::StringToWstring(m_userName()) : std::wstring());
    line.append(1, L'\t').append(text);
    const std::string bytes = ToFileBytes(line);
    const std::string filePath = UnicodeCodec::ToUtf8(m_path);

    int openError = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A line that cannot be written is lost; the log has no one to complain
        // to but the event log (LogPathNotice).
        openError = m_file.OpenAt(filePath);
        if (openError == 0) {
            m_file.Append(bytes);
        }
    }
    // Outside the lock: the writer's lock is never held while another is taken.
    m_pathNotice.Note(openError, m_path);
}

std::wstring Logger::TimeStamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = when.time_since_epoch();
    const time_t seconds = static_cast<time_t>(floor<std::chrono::seconds>(sinceEpoch).count());
    const auto millis = duration_cast<milliseconds>(sinceEpoch - floor<std::chrono::seconds>(sinceEpoch)).count();

    // Picks up a changed system zone, as the Windows zone query does on every line.
    const QLPLATFORM::LocalTime local = QLPLATFORM::LocalTime::At(seconds).value_or(UnknownTime());
    const long offsetMinutes = local.offsetSeconds / 60;
    const long absMinutes = std::labs(offsetMinutes);
    return WinFormat::Format(L"%d-%02d-%02d %02d:%02d:%02d.%03d %s%02d:%02d", local.year, local.month, local.day,
                             local.hour, local.minute, local.second, static_cast<int>(millis),
                             offsetMinutes >= 0 ? L"+" : L"-", absMinutes / 60, absMinutes % 60);
}

} // namespace QLCOMMON
