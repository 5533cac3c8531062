#pragma once
// The relay benchmark's figures of the real service program: tv_agent logs in
// to a loopback login server and holds its base stream to a loopback gateway,
// which then has it start remote connections to a local port of the
// benchmark's.

#include <chrono>
#include <filesystem>

namespace QLBENCH {

class AgentBench {
public:
    struct Figures {
        // Idle: logged in, base stream open, no relay.
        double idleCpuPercent = 0;
        int idleThreads = 0;
        // From the gateway's start-remote message to the first relayed byte
        // at the local server.
        double startP50Ms = 0;
        double startP99Ms = 0;
        // Resident memory of the agent before, while and after relays ran.
        double residentBeforeMiB = 0;
        double residentDuringMiB = 0;
        double residentAfterMiB = 0;
    };

    struct Plan {
        std::chrono::seconds idle;
        int starts;
        int relays;
        // Bytes each concurrent relay moves each way.
        std::size_t relayBytes;
    };

    explicit AgentBench(std::filesystem::path program);
    // Throws std::runtime_error when a step does not complete.
    Figures Run(const Plan& plan);

private:
    const std::filesystem::path m_program;
};

} // namespace QLBENCH
