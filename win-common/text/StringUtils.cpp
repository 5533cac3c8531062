#include "win-common/text/StringUtils.h"

#include "win-common/text/UnicodeCodec.h"

#include <atomic>
#include <exception>
#include <string_view>

namespace QLCOMMON {
namespace {

// Resolves a (pointer, length) pair as the conversions take it: -1 runs to the first
// zero unit, other negative lengths are refused.
template <class Char>
bool ResolveInput(const Char* text, int length, std::basic_string_view<Char>& view)
{
    if (text == nullptr || length < -1) {
        return false;
    }
    view = length == -1 ? std::basic_string_view<Char>(text)
                        : std::basic_string_view<Char>(text, static_cast<std::size_t>(length));
    return true;
}

// Set while this thread reports a conversion failure. Building the report converts
// text too, and under the same memory shortage that conversion fails the same way:
// a failure inside the report is dropped instead of reported again, without end.
thread_local bool t_reportingFailure = false;

std::atomic<StringUtils::FailureReport> s_failureReport{nullptr};

void ReportFailure(const char* function, const std::exception& error)
{
    const StringUtils::FailureReport report = s_failureReport.load();
    if (report == nullptr || t_reportingFailure) {
        return;
    }
    t_reportingFailure = true;
    try {
        report(function, error.what());
    } catch (const std::exception&) {
        // The conversion's caller gets its empty result all the same.
    }
    t_reportingFailure = false;
}

template <class Result, class Run>
Result Guarded(const char* function, Run&& run)
{
    try {
        return run();
    } catch (const std::exception& e) {
        ReportFailure(function, e);
        return Result();
    }
}

} // namespace

void StringUtils::SetFailureReport(FailureReport report)
{
    s_failureReport.store(report);
}

std::string StringUtils::WstringToString(const wchar_t* text, int length)
{
    std::wstring_view view;
    if (!ResolveInput(text, length, view)) {
        return {};
    }
    return Guarded<std::string>("QLCOMMON::StringUtils::WstringToString", [&] { return UnicodeCodec::ToUtf8(view); });
}

std::string StringUtils::WstringToString(const std::wstring& text)
{
    return Guarded<std::string>("QLCOMMON::StringUtils::WstringToString", [&] { return UnicodeCodec::ToUtf8(text); });
}

std::wstring StringUtils::StringToWstring(const char* text, int length)
{
    std::string_view view;
    if (!ResolveInput(text, length, view)) {
        return {};
    }
    return Guarded<std::wstring>("QLCOMMON::StringUtils::StringToWstring",
                                 [&] { return UnicodeCodec::FromUtf8(view); });
}

std::wstring StringUtils::StringToWstring(const std::string& text)
{
    return Guarded<std::wstring>("QLCOMMON::StringUtils::StringToWstring",
                                 [&] { return UnicodeCodec::FromUtf8(text); });
}

std::wstring StringUtils::SJisToUTF8Wstring(const char* text, int length)
{
    std::string_view view;
    if (!ResolveInput(text, length, view)) {
        return {};
    }
    return Guarded<std::wstring>("QLCOMMON::StringUtils::SJisToUTF8Wstring",
                                 [&] { return UnicodeCodec::FromUtf8(view); });
}

std::string StringUtils::WstringToUtf16LE(const std::wstring& text)
{
    return Guarded<std::string>("QLCOMMON::StringUtils::WstringToUtf16LE",
                                [&] { return UnicodeCodec::ToUtf16LE(text); });
}

std::wstring StringUtils::Utf16LEToWstring(const void* bytes, std::size_t byteCount)
{
    if (bytes == nullptr) {
        return {};
    }
    const std::string_view view(static_cast<const char*>(bytes), byteCount);
    return Guarded<std::wstring>("QLCOMMON::StringUtils::Utf16LEToWstring",
                                 [&] { return UnicodeCodec::FromUtf16LE(view); });
}

std::vector<std::wstring> StringUtils::Split(const std::wstring& text, const std::wstring& delimiter)
{
    std::vector<std::wstring> pieces;
    if (text.empty() || delimiter.empty()) {
        return pieces;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(delimiter, from);
        if (at == std::wstring::npos) {
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
}

} // namespace QLCOMMON
