#include "win-common/log/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "win-common/text/StringUtils.h"
#include "win-common/text/UnicodeCodec.h"
#include "win-common/text/WinFormat.h"

namespace QLCOMMON {

std::unique_ptr<Logger> Logger::s_instance;

namespace {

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

void WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

Logger::Logger(std::wstring filePath, int32_t level, UserNameReader userName)
    : m_maxLevel(level), m_path(std::move(filePath)), m_userName(std::move(userName))
{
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
        openError = OpenAt(filePath);
        if (openError == 0) {
            WriteAll(m_file.Get(), bytes);
        }
    }
    // Outside the lock: the writer's lock is never held while another is taken.
    m_pathNotice.Note(openError, m_path);
}

// A line that cannot be written is lost; the log has no one to complain to but
// the event log (LogPathNotice). Links are not followed, so the log's name
// cannot be turned into a way of appending to another file.
int Logger::OpenAt(const std::string& filePath)
{
    struct stat named {};
    if (m_file.IsValid() && lstat(filePath.c_str(), &named) == 0 && named.st_dev == m_fileDevice &&
        named.st_ino == m_fileInode) {
        return 0;
    }
    // Closed first: its number is then free for the new one.
    m_file.Reset();
    const int fd = open(filePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) {
        return errno;
    }
    m_file.Reset(fd);
    struct stat opened {};
    if (fstat(m_file.Get(), &opened) != 0) {
        const int error = errno;
        m_file.Reset();
        return error;
    }
    m_fileDevice = opened.st_dev;
    m_fileInode = opened.st_ino;
    return 0;
}

std::wstring Logger::TimeStamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = when.time_since_epoch();
    const time_t seconds = static_cast<time_t>(floor<std::chrono::seconds>(sinceEpoch).count());
    const auto millis = duration_cast<milliseconds>(sinceEpoch - floor<std::chrono::seconds>(sinceEpoch)).count();

    // Picks up a changed system zone, as the Windows zone query does on every line.
    tzset();
    tm local{};
    localtime_r(&seconds, &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long absMinutes = std::labs(offsetMinutes);
    return WinFormat::Format(L"%d-%02d-%02d %02d:%02d:%02d.%03d %s%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis),
                             offsetMinutes >= 0 ? L"+" : L"-", absMinutes / 60, absMinutes % 60);
}

} // namespace QLCOMMON
