#include "tests/support/ScriptedUnitState.h"

namespace QLTEST {

ScriptedUnitState::ScriptedUnitState(std::deque<std::optional<std::string>> activeStates,
                                     std::optional<std::string> loadState, Reach reach)
    : m_states(std::move(activeStates)), m_load(std::move(loadState)), m_reach(reach)
{
}

QLPLATFORM::IUnitState::Reach ScriptedUnitState::ManagerReach() const
{
    std::lock_guard guard(m_lock);
    ++m_reachQuestions;
    return m_reach;
}

std::optional<std::string> ScriptedUnitState::LoadState(const std::string&) const
{
    std::lock_guard guard(m_lock);
    ++m_loadQuestions;
    return m_load;
}

std::optional<std::string> ScriptedUnitState::ActiveState(const std::string& unit) const
{
    std::function<void(size_t)> action;
    size_t number = 0;
    {
        std::lock_guard guard(m_lock);
        m_asked.push_back(unit);
        number = m_asked.size();
        action = m_action;
    }
    if (action) {
        action(number);
    }
    std::lock_guard guard(m_lock);
    std::optional<std::string> state = m_states.front();
    if (m_states.size() > 1) {
        m_states.pop_front();
    }
    return state;
}

void ScriptedUnitState::OnActiveState(std::function<void(size_t)> action)
{
    std::lock_guard guard(m_lock);
    m_action = std::move(action);
}

std::vector<std::string> ScriptedUnitState::Asked() const
{
    std::lock_guard guard(m_lock);
    return m_asked;
}

size_t ScriptedUnitState::ReachQuestions() const
{
    std::lock_guard guard(m_lock);
    return m_reachQuestions;
}

size_t ScriptedUnitState::LoadQuestions() const
{
    std::lock_guard guard(m_lock);
    return m_loadQuestions;
}

} // namespace QLTEST
