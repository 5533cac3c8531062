#pragma once
// A service manager that answers from a script: its reach and a unit's load
// state as set, and the unit's active states one a question, the last one for
// ever. It writes down the units asked about and can act on each active-state
// question (a test makes a port appear at the nth one).

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/IUnitState.h"

namespace QLTEST {

class ScriptedUnitState : public QLPLATFORM::IUnitState {
public:
    explicit ScriptedUnitState(std::deque<std::optional<std::string>> activeStates,
                               std::optional<std::string> loadState = "loaded", Reach reach = Reach::Reachable);

    Reach ManagerReach() const override;
    std::optional<std::string> LoadState(const std::string& unit) const override;
    std::optional<std::string> ActiveState(const std::string& unit) const override;

    // Called with the number (from 1) of each active-state question before it is answered.
    void OnActiveState(std::function<void(size_t)> action);

    // The units of the active-state questions, in order.
    std::vector<std::string> Asked() const;
    size_t ReachQuestions() const;
    size_t LoadQuestions() const;

private:
    mutable std::mutex m_lock;
    mutable std::deque<std::optional<std::string>> m_states;
    std::optional<std::string> m_load;
    Reach m_reach;
    std::function<void(size_t)> m_action;
    mutable std::vector<std::string> m_asked;
    mutable size_t m_reachQuestions = 0;
    mutable size_t m_loadQuestions = 0;
};

} // namespace QLTEST
