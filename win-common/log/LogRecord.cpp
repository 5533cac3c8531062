#include "win-common/log/LogRecord.h"

#include <charconv>
#include <string_view>

#include "platform/ThisProcess.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLCOMMON {

namespace {

std::wstring Widen(const char* text)
{
    return text ? StringUtils::StringToWstring(std::string(text)) : std::wstring();
}

// A record is one line of the log file and one syslog message, so what it
// carries from elsewhere (a server's answer, a header block, an exception
// text) must not break it: CR, LF, TAB and the other control characters are
// written as "\r", "\n", "\t" and "\xHH". The items text keeps its TABs
// when asked, as they are what separates one item from the next.
std::wstring Escaped(std::wstring_view text, bool keepTabs)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const bool control = (c >= 0 && c < 0x20) || (c >= 0x7F && c <= 0x9F);
        if (!control || (keepTabs && c == L'\t')) {
            out.push_back(c);
        } else if (c == L'\r') {
            out.append(L"\\r");
        } else if (c == L'\n') {
            out.append(L"\\n");
        } else if (c == L'\t') {
            out.append(L"\\t");
        } else {
            static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
            const auto code = static_cast<unsigned char>(c); // below 0xA0 here
            out.append(L"\\x").append(1, kHex[code >> 4]).append(1, kHex[code & 0xF]);
        }
    }
    return out;
}

std::wstring Quoted(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size() + 2);
    out.append(1, L'"').append(text).append(1, L'"');
    return out;
}

} // namespace

LogRecord::ThreadId LogRecord::ThreadId::Current()
{
    return ThreadId{QLPLATFORM::ThisProcess::ThreadId()};
}

LogRecord::LogRecord(const char* text) : message(Widen(text))
{
}

LogRecord::LogRecord(const std::string& text) : message(StringUtils::StringToWstring(text))
{
}

LogRecord::LogRecord(const std::wstring& text) : message(text)
{
}

LogRecord::LogRecord(const wchar_t* text) : message(text ? text : L"")
{
}

LogRecord& LogRecord::SetMessageId(const char* code)
{
    messageId = code;
    return *this;
}

LogRecord& LogRecord::SetMessage(const std::string& text)
{
    message = StringUtils::StringToWstring(text);
    return *this;
}

LogRecord& LogRecord::SetItems(const std::string& text)
{
    items = StringUtils::StringToWstring(text);
    itemsInMessage = false;
    return *this;
}

LogRecord& LogRecord::AppendItem(const std::wstring& key, const std::wstring& value)
{
    if (!items.empty()) {
        items.push_back(L'\t');
    }
    items.append(Escaped(key, false)).append(L" : ").append(Escaped(value, false));
    return *this;
}

LogRecord& LogRecord::Add(const char* key, int value)
{
    return AppendItem(Widen(key), std::to_wstring(value));
}

LogRecord& LogRecord::Add(const wchar_t* key, int value)
{
    return AppendItem(key, std::to_wstring(value));
}

LogRecord& LogRecord::Add(const char* key, long value)
{
    return AppendItem(Widen(key), std::to_wstring(value));
}

LogRecord& LogRecord::Add(const wchar_t* key, long value)
{
    return AppendItem(key, std::to_wstring(value));
}

LogRecord& LogRecord::Add(const char* key, long long value)
{
    return AppendItem(Widen(key), std::to_wstring(value));
}

LogRecord& LogRecord::Add(const wchar_t* key, long long value)
{
    return AppendItem(key, std::to_wstring(value));
}

LogRecord& LogRecord::Add(const char* key, unsigned int value)
{
    return AppendItem(Widen(key), std::to_wstring(value));
}

LogRecord& LogRecord::Add(const wchar_t* key, unsigned int value)
{
    return AppendItem(key, std::to_wstring(value));
}

LogRecord& LogRecord::Add(const char* key, unsigned long value)
{
    return AppendItem(Widen(key), std::to_wstring(value));
}

LogRecord& LogRecord::Add(const wchar_t* key, unsigned long value)
{
    return AppendItem(key, std::to_wstring(value));
}

LogRecord& LogRecord::Add(const char* key, unsigned long long value)
{
    return AppendItem(Widen(key), std::to_wstring(value));
}

LogRecord& LogRecord::Add(const char* key, bool value)
{
    return AppendItem(Widen(key), value ? L"1" : L"0");
}

// "%f": six decimals, always with "." whatever the process locale says.
LogRecord& LogRecord::Add(const char* key, float value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    return AppendItem(Widen(key), std::wstring(buffer, result.ptr));
}

LogRecord& LogRecord::Add(const char* key, const void* pointer)
{
    return AppendItem(Widen(key), WinFormat::Format(L"0x%p", pointer));
}

LogRecord& LogRecord::Add(const char* key, ThreadId id)
{
    return AppendItem(Widen(key), WinFormat::Format(L"0x%I64X", id.value));
}

LogRecord& LogRecord::Add(const char* key, ErrorNumber err)
{
    return AppendItem(Widen(key), WinFormat::Format(L"0x%x", err.value));
}

LogRecord& LogRecord::Add(const wchar_t* key, const std::wstring& text)
{
    return AppendItem(key, Quoted(text));
}

LogRecord& LogRecord::Add(const wchar_t* key, const wchar_t* text)
{
    return AppendItem(key, Quoted(text ? text : L""));
}

LogRecord& LogRecord::Add(const char* key, const std::string& text)
{
    return AppendItem(Widen(key), Quoted(StringUtils::StringToWstring(text)));
}

LogRecord& LogRecord::Add(const char* key, const char* text)
{
    return AppendItem(Widen(key), Quoted(Widen(text)));
}

LogRecord& LogRecord::AddFunction(const char* name)
{
    return Add("function", name);
}

LogRecord& LogRecord::AddCaller(const void* self)
{
    return Add("this", self).Add("thread", ThreadId::Current());
}

std::wstring LogRecord::ToString() const
{
    std::wstring line;
    if (messageId != nullptr && *messageId != '\0') {
        line.append(L"messageid : ").append(Quoted(Escaped(Widen(messageId), false))).append(1, L'\t');
    }
    line.append(L"message : ").append(Quoted(Escaped(message, false)));
    if (!items.empty()) {
        // Items added one by one are escaped already; this catches a text
        // given whole to SetItems or assigned.
        line.append(1, L'\t').append(Escaped(items, true));
    }
    return line;
}

} // namespace QLCOMMON
