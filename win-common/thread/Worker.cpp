#include "win-common/thread/Worker.h"

#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"

#include <exception>

namespace QLCOMMON {

Worker::~Worker()
{
    Stop();
}

bool Worker::Start(std::function<void()> body)
{
    if (!body) {
        return false;
    }
    Stop();
    m_running = true;
    return m_thread.CreateThread([this, body = std::move(body)] {
        body();
        m_running = false;
        DoRestart();
    });
}

void Worker::Stop()
{
    m_running = false;
    m_thread.CloseThread();
}

bool Worker::IsRunning() const
{
    return m_running;
}

void Worker::PostRestart(std::function<void()> restart)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pendingRestart = std::move(restart);
}

void Worker::DoRestart()
{
    std::function<void()> restart;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        restart.swap(m_pendingRestart);
    }
    if (!restart) {
        return;
    }
    try {
        m_thread.Detach();
        restart();
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::Worker::DoRestart"));
    }
}

} // namespace QLCOMMON
