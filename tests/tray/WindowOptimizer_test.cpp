// The window optimiser's rules on a scripted desktop: which foreground windows
// it maximises, once per coming to the foreground, and its start and stop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OffscreenApplication.h"
#include "tests/support/ScriptedWindowSystem.h"
#include "tray/WindowOptimizer.h"

namespace {

using QLAGENTGUI::IWindowSystem;
using QLAGENTGUI::WindowOptimizer;
using QLTEST::ScriptedWindowSystem;
using Windows = std::vector<IWindowSystem::Window>;

class WindowOptimizerTest : public testing::Test {
protected:
    WindowOptimizerTest() { QLTEST::OffscreenApplication(); }

    // The window comes to the foreground and the optimiser looks.
    void Activate(IWindowSystem::Window window)
    {
        m_windows->active = window;
        m_optimizer.TimerProc();
    }
    std::size_t Lines(const std::string& text) const { return m_log.LinesWith({text}).size(); }

    QLTEST::LogCapture m_log;
    std::shared_ptr<ScriptedWindowSystem> m_windows = std::make_shared<ScriptedWindowSystem>();
    WindowOptimizer m_optimizer{m_windows};
};

struct KindCase {
    const char* name;
    std::optional<IWindowSystem::Facts> facts; // none: the window cannot be read
    bool maximized;
};

class WindowKinds : public WindowOptimizerTest, public testing::WithParamInterface<KindCase> {};

TEST_P(WindowKinds, OnlyOrdinaryTopLevelWindowsAreMaximised)
{
    const KindCase& c = GetParam();
    if (c.facts) {
        m_windows->windows[7] = *c.facts;
    }
    m_optimizer.Start();
    Activate(7);
    EXPECT_EQ(m_windows->maximized, c.maximized ? Windows{7} : Windows{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowKinds,
                         testing::Values(KindCase{"ordinary", ScriptedWindowSystem::kOrdinary, true},
                                         KindCase{"dialog", IWindowSystem::Facts{false, false, true}, false},
                                         KindCase{"transient", IWindowSystem::Facts{true, true, true}, false},
                                         KindCase{"fixedSize", IWindowSystem::Facts{true, false, false}, false},
                                         KindCase{"unreadable", std::nullopt, false}),
                         [](const testing::TestParamInfo<KindCase>& param) { return std::string(param.param.name); });

TEST_F(WindowOptimizerTest, MaximisesAWindowOnceEachTimeItComesToTheForeground)
{
    m_windows->windows[1] = ScriptedWindowSystem::kOrdinary;
    m_windows->windows[2] = ScriptedWindowSystem::kOrdinary;
    m_optimizer.Start();
    Activate(1);
    // It stays there: the user may restore it.
    Activate(1);
    Activate(1);
    EXPECT_EQ(m_windows->maximized, Windows{1});
    Activate(2);
    Activate(1);
    EXPECT_EQ(m_windows->maximized, (Windows{1, 2, 1}));
    // No foreground window, then the same one again.
    Activate(0);
    Activate(1);
    EXPECT_EQ(m_windows->maximized, (Windows{1, 2, 1, 1}));
}

TEST_F(WindowOptimizerTest, ItsTimerLooksWhileItRuns)
{
    m_windows->windows[5] = ScriptedWindowSystem::kOrdinary;
    m_windows->active = 5;
    m_optimizer.Start();
    ASSERT_TRUE(m_optimizer.IsRunning());
    ASSERT_TRUE(QLTEST::Eventually([this] {
        QCoreApplication::processEvents();
        return !m_windows->maximized.empty();
    }));
    EXPECT_EQ(m_windows->maximized, Windows{5});

    m_optimizer.Stop();
    EXPECT_FALSE(m_optimizer.IsRunning());
    const int questions = m_windows->questions;
    m_windows->active = 6;
    m_windows->windows[6] = ScriptedWindowSystem::kOrdinary;
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(m_windows->questions, questions);
}

TEST_F(WindowOptimizerTest, ASecondStartWhileRunningDoesNothing)
{
    m_windows->windows[3] = ScriptedWindowSystem::kOrdinary;
    m_optimizer.Start();
    Activate(3);
    m_optimizer.Start();
    EXPECT_TRUE(m_optimizer.IsRunning());
    // The window already seen is not taken for a new one.
    Activate(3);
    EXPECT_EQ(m_windows->maximized, Windows{3});
    EXPECT_EQ(Lines("Window optimize start."), 1U);

    // A start after a stop looks afresh; the caption note came once.
    m_optimizer.Stop();
    m_optimizer.Start();
    Activate(3);
    EXPECT_EQ(m_windows->maximized, (Windows{3, 3}));
    EXPECT_EQ(Lines("Window optimize start."), 2U);
    EXPECT_EQ(Lines("caption height"), 1U);
}

TEST_F(WindowOptimizerTest, StopBeforeStartDoesNothing)
{
    m_optimizer.Stop();
    m_optimizer.Stop();
    EXPECT_FALSE(m_optimizer.IsRunning());
    EXPECT_EQ(Lines("Window optimize stop."), 0U);
    m_optimizer.Start();
    m_optimizer.Stop();
    m_optimizer.Stop();
    EXPECT_EQ(Lines("Window optimize stop."), 1U);
}

TEST_F(WindowOptimizerTest, WithoutAnXDisplayItOnlyLogs)
{
    m_windows->available = false;
    m_optimizer.Start();
    EXPECT_FALSE(m_optimizer.IsRunning());
    EXPECT_EQ(Lines("not supported"), 1U);

    WindowOptimizer without(nullptr);
    without.Start();
    without.TimerProc();
    EXPECT_FALSE(without.IsRunning());
    EXPECT_EQ(Lines("not supported"), 2U);
}

} // namespace
