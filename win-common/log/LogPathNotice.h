#pragma once
// The log writer's one word to the event log. A log path that is a symbolic
// link is never written through (it could point the log at another file), so
// while it is one nothing at all is logged; that is said once, not at every
// lost line, and said again only when it happens again after a line was
// written in between.

#include <atomic>
#include <string>

namespace QLCOMMON {

class LogPathNotice {
public:
    // After each attempt to open the log file: 0 when it opened, else the errno.
    void Note(int openError, const std::wstring& path);

private:
    std::atomic<bool> m_reported{false};
};

} // namespace QLCOMMON
