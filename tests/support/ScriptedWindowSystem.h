#pragma once
// A desktop whose foreground window and window kinds the test sets; keeps
// every maximise asked for.

#include <map>
#include <vector>

#include "tray/IWindowSystem.h"

namespace QLTEST {

class ScriptedWindowSystem : public QLAGENTGUI::IWindowSystem {
public:
    // An ordinary top-level window.
    static constexpr Facts kOrdinary{true, false, true};

    bool Available() override { return available; }
    Window ActiveWindow() override
    {
        ++questions;
        return active;
    }
    std::optional<Facts> Describe(Window window) override
    {
        const auto found = windows.find(window);
        return found == windows.end() ? std::nullopt : std::optional<Facts>(found->second);
    }
    void Maximize(Window window) override { maximized.push_back(window); }

    bool available = true;
    Window active = 0;
    // A window not listed cannot be read.
    std::map<Window, Facts> windows;
    std::vector<Window> maximized;
    int questions = 0;
};

} // namespace QLTEST
