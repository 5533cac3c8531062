#pragma once
// Pacing of one remote connection's bytes towards the gateway, and the average
// bitrate its round-trip answers report.
//
// The local-receive thread of the relay hands every read to
// AddPacketAndCalcDelay and sleeps the delay it returns; the round-trip thread
// asks GetAverageBitrate for every answer. Only the average counters are shared
// between those two threads, so only they are locked.
//
// Every operation is virtual and the implementation calls back through them,
// so that a derived manager can replace the clock or any sub-step.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace QLCOMMON {

class QosMgr {
public:
    class Impl;

    // The maximum bitrate in kilobits per second that the newest start-remote
    // request named; every connection of the process paces against it.
    static std::atomic<int32_t> s_currentMaxBitrate;

    // The pacing settings: the period over which the rate is measured, and the
    // shares of the limit at which the delay grows, shrinks and is cleared.
    struct Pacing {
        int32_t recordTimeMs = 3000;   // QosRecordTime
        int32_t increasePercent = 125; // DelayIncreaseThreshold
        int32_t decreasePercent = 95;  // DelayDecreaseThreshold
        int32_t clearPercent = 60;     // DelayClearThreshold
    };
    // Asked at every read for the period, and at every period's end for all of
    // them, so that a change applies from the next read.
    using PacingReader = std::function<Pacing()>;

    // Without a reader the defaults above apply.
    explicit QosMgr(PacingReader pacing = {});
    virtual ~QosMgr();

    QosMgr(const QosMgr&) = delete;
    QosMgr& operator=(const QosMgr&) = delete;

    // Hooks of the relay's start and the connection's stop; they do nothing.
    virtual void StartOutputLog();
    virtual void StopOutputLog();

    // out[0] whole seconds since 1970-01-01 UTC, out[1] the microseconds within
    // that second; nothing for a null out.
    virtual void GetTimeOfDay(int64_t out[2]);
    virtual void GetNow(int64_t out[2]);

    // Counts one read of size bytes and returns the microseconds to wait before
    // passing it on.
    virtual double AddPacketAndCalcDelay(uint32_t size);
    virtual double CalcDelay();
    // amount per whole second of the period; 0 for an empty amount or a period
    // shorter than one second.
    virtual uint64_t CalcPacketRate(uint64_t amount, uint64_t milliseconds);
    virtual uint64_t CalcByteRate(uint64_t amount, uint64_t milliseconds);
    virtual void UpdateRecordTime();
    virtual void AddPacket(uint32_t size);
    virtual void Reset();
    // Kilobits per second since the previous call; the count restarts.
    virtual uint32_t GetAverageBitrate();
    // The delay scaled by the previous read's size against the average read.
    virtual double CalcPacketDelay(double delay);
    virtual void AddAverageSize(uint32_t size);

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace QLCOMMON
