#include "util/ThreadHelper.h"

#include "log/LogRecord.h"
#include "log/Logger.h"

#include <exception>

namespace QLCOMMON {

ThreadHelper::~ThreadHelper()
{
    // Destroyed from its own thread the join fails: let that thread go rather than
    // end the process.
    if (!CloseThread() && m_thread.joinable())
        m_thread.detach();
}

bool ThreadHelper::CreateThread(std::function<void()> body)
{
    if (!body)
        return false;
    CloseThread();
    m_thread = std::thread(std::move(body));
    return true;
}

bool ThreadHelper::CloseThread()
{
    if (!m_thread.joinable())
        return false;
    try {
        m_thread.join();
        return true;
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::ThreadHelper::CloseThread"));
        return false;
    }
}

void ThreadHelper::Detach()
{
    if (m_thread.joinable())
        m_thread.detach();
}

} // namespace QLCOMMON
