#include "tray/WindowOptimizer.h"

#include <QTimer>

#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"

namespace QLAGENTGUI {

namespace {
void Debug(const char* message)
{
    QLCOMMON::Logger::WriteDebug(QLCOMMON::LOG_DEBUG, QLCOMMON::LogRecord(message));
}
} // namespace

WindowOptimizer::WindowOptimizer(std::shared_ptr<IWindowSystem> windows)
    : m_windows(std::move(windows)), m_timer(std::make_unique<QTimer>())
{
    m_timer->setInterval(kPeriod);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { TimerProc(); });
}

WindowOptimizer::~WindowOptimizer()
{
    Stop();
}

bool WindowOptimizer::IsRunning() const
{
    return m_timer->isActive();
}

void WindowOptimizer::Start()
{
    if (IsRunning()) {
        return;
    }
    if (!m_windows || !m_windows->Available()) {
        Debug("Window optimize is not supported on this desktop (X11 only).");
        return;
    }
    m_last_foreground = 0;
    m_timer->start();
    Debug("Window optimize start.");
    if (!m_caption_logged) {
        m_caption_logged = true;
        Debug("The caption height is left as it is: the desktop offers no way to change it.");
    }
}

void WindowOptimizer::Stop()
{
    if (!IsRunning()) {
        return;
    }
    m_timer->stop();
    Debug("Window optimize stop.");
}

void WindowOptimizer::TimerProc()
{
    if (!m_windows) {
        return;
    }
    const IWindowSystem::Window window = m_windows->ActiveWindow();
    if (window != 0 && window != m_last_foreground) {
        const std::optional<IWindowSystem::Facts> facts = m_windows->Describe(window);
        if (facts && facts->normal && !facts->transient && facts->maximizable) {
            m_windows->Maximize(window);
        }
    }
    m_last_foreground = window;
}

} // namespace QLAGENTGUI
