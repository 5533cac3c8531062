#pragma once
// Three process-wide switches of the shared code that only the service turns on
// (all three, during its start-up, before other threads run); the tray program
// leaves them 0.

#include <cstdint>

namespace QLCOMMON {

struct AgentRoleSwitches {
    // Selected information lines (the start and stop of the base and remote
    // connections) also go to the event log.
    static inline int32_t s_eventLogCopy = 0;
    // The relay's local receive thread applies the QoS manager's delay.
    static inline int32_t s_relayPacing = 0;
    // The login code uses the agent's log reference ids ("ql-agent-...").
    static inline int32_t s_agentReferenceIds = 0;
};

} // namespace QLCOMMON
