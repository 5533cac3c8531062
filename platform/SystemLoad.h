#pragma once
// How busy the machine is, as a remote session's round-trip answers report it:
// processor time from <proc>/stat, memory in use from <proc>/meminfo, the
// wireless link from <proc>/net/wireless and the time since boot. The /proc
// folder is a constructor argument so that tests can read fixture trees; the
// programs use the process-wide instance.

#include <cstdint>
#include <memory>
#include <string>

namespace QLPLATFORM {

class SystemLoad {
public:
    // Processor time in clock ticks since boot, all processors together.
    struct CpuTimes {
        uint64_t busy = 0;
        uint64_t total = 0;
    };

    SystemLoad(); // the running system's /proc
    explicit SystemLoad(std::string procRoot);

    // The aggregate "cpu" line. False when it cannot be read.
    bool ReadCpuTimes(CpuTimes& times) const;

    // Percent of the processor time between two readings that was busy; false
    // when no time passed between them (or the counters went back).
    static bool Utility(const CpuTimes& earlier, const CpuTimes& later, float& percent);

    // Percent of physical memory in use, a whole number from 0 to 100: what is
    // not available to new programs without swapping. False when unreadable.
    bool MemoryLoad(float& percent) const;

    // The link quality, in percent, of the best wireless interface that has a
    // link; 0 without one. Quality counts on cfg80211's scale, where 70 is best.
    float WirelessQuality() const;

    // Milliseconds since boot, time asleep included.
    static uint64_t UpTimeMs();

    static std::shared_ptr<const SystemLoad> Current();
    // Replaces the instance the programs ask; only during start-up (and in tests).
    static void SetCurrent(std::shared_ptr<const SystemLoad> load);

private:
    std::string m_proc;
};

} // namespace QLPLATFORM
