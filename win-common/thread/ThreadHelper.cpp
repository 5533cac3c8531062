#include "win-common/thread/ThreadHelper.h"

#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"

#include <exception>
#include <system_error>

namespace QLCOMMON {

ThreadHelper::~ThreadHelper()
{
    // Destroyed from its own thread the join fails: let that thread go rather than
    // end the process.
    if (!CloseThread()) {
        Detach();
    }
}

bool ThreadHelper::CreateThread(std::function<void()> body)
{
    if (!body) {
        return false;
    }
    CloseThread();
    std::lock_guard<std::mutex> guard(m_lock);
    m_thread = std::thread(std::move(body));
    return true;
}

bool ThreadHelper::CloseThread()
{
    try {
        std::thread held;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_thread.joinable()) {
                return false;
            }
            if (m_thread.get_id() == std::this_thread::get_id()) {
                throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                        "a thread cannot wait for its own end");
            }
            held = std::move(m_thread);
        }
        // Joined outside the lock, so that the thread can still detach itself meanwhile.
        try {
            held.join();
        } catch (...) {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_thread.joinable()) {
                m_thread = std::move(held);
            } else {
                held.detach();
            }
            throw;
        }
        return true;
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::ThreadHelper::CloseThread"));
        return false;
    }
}

void ThreadHelper::Detach()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_thread.joinable()) {
        m_thread.detach();
    }
}

} // namespace QLCOMMON
