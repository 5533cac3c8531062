#include "win-common/log/EventLog.h"

#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

std::unique_ptr<QLPLATFORM::SyslogSink> EventLog::s_source;
EventLog::Gate EventLog::s_gate;

bool EventLog::Open(const std::wstring& sourceName, const std::string& socketPath, Gate gate)
{
    if (!s_source && !sourceName.empty()) {
        auto source = std::make_unique<QLPLATFORM::SyslogSink>(socketPath, StringUtils::WstringToString(sourceName));
        if (source->IsOpen()) {
            s_gate = std::move(gate);
            s_source = std::move(source);
        }
    }
    return s_source != nullptr;
}

bool EventLog::Install(const std::wstring& sourceName)
{
    return !sourceName.empty();
}

void EventLog::Report(LogLevel level, const std::wstring& text)
{
    using Severity = QLPLATFORM::SyslogSink::Severity;
    if (!s_source || (s_gate && !s_gate())) {
        return;
    }
    Severity severity;
    switch (level) {
    case LOG_INFO:
        severity = Severity::Info;
        break;
    case LOG_WARNING:
        severity = Severity::Warning;
        break;
    case LOG_ERROR:
        severity = Severity::Error;
        break;
    default:
        return;
    }
    if (text.empty() || text.size() > kMaxTextLength) {
        return;
    }
    s_source->Send(severity, StringUtils::WstringToString(text));
}

} // namespace QLCOMMON
