#pragma once
// A service-state probe that answers what the test set, and counts the questions.

#include "tray/IServiceProbe.h"

namespace QLTEST {

class ScriptedServiceProbe : public QLAGENTGUI::IServiceProbe {
public:
    explicit ScriptedServiceProbe(int32_t state = kRunning) : state(state) {}
    int32_t QueryServiceState() override
    {
        ++questions;
        return state;
    }

    int32_t state;
    int questions = 0;
};

} // namespace QLTEST
