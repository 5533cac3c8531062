#include "win-common/relay/QosMgr.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <utility>

#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"

namespace QLCOMMON {

namespace {

// A record period shorter than a second would make the per-second rates divide
// by zero: it counts as one second.
constexpr int32_t kShortestRecordTimeMs = 1000;

// The delay is slept as a 32-bit count of microseconds; it never grows beyond.
constexpr double kLongestDelayUs = std::numeric_limits<int32_t>::max();

// percent of limit as a whole byte rate; a negative percent counts as 0.
uint64_t ShareOf(double limit, int32_t percent)
{
    return static_cast<uint64_t>(std::max(percent, 0) / 100.0 * limit);
}

double Kbps(uint64_t bytesPerSecond)
{
    return static_cast<double>(bytesPerSecond * 8) / 1000.0;
}

} // namespace

std::atomic<int32_t> QosMgr::s_currentMaxBitrate{0};

class QosMgr::Impl {
public:
    explicit Impl(PacingReader pacing) : m_pacing(std::move(pacing)) {}

    void GetTimeOfDay(QosMgr&, int64_t out[2])
    {
        if (out == nullptr) {
            return;
        }
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
        out[0] = micros / 1000000;
        out[1] = micros % 1000000;
    }

    void GetNow(QosMgr& facade, int64_t out[2]) { facade.GetTimeOfDay(out); }

    uint64_t CalcPacketRate(QosMgr&, uint64_t amount, uint64_t milliseconds)
    {
        const uint64_t seconds = milliseconds / 1000;
        return amount == 0 || seconds == 0 ? 0 : amount / seconds;
    }

    uint64_t CalcByteRate(QosMgr& facade, uint64_t amount, uint64_t milliseconds)
    {
        return CalcPacketRate(facade, amount, milliseconds);
    }

    void AddPacket(QosMgr& facade, uint32_t size)
    {
        facade.UpdateRecordTime();
        m_byteCount += size;
        ++m_packetCount;
    }

    double AddPacketAndCalcDelay(QosMgr& facade, uint32_t size)
    {
        facade.AddPacket(size);
        const double delay = facade.CalcDelay();
        m_lastSize = size;
        return delay;
    }

    double CalcDelay(QosMgr& facade)
    {
        const int64_t maxBitrate = s_currentMaxBitrate.load(std::memory_order_relaxed);
        if (maxBitrate <= 0) {
            return 0;
        }
        if (m_recordState != kPeriodEnded) {
            return facade.CalcPacketDelay(m_delay);
        }
        const Pacing settings = ReadPacing();
        const double limit = static_cast<double>(maxBitrate) * 1000 * 0.125;
        const auto period = static_cast<uint64_t>(settings.recordTimeMs);
        const uint64_t packetRate = facade.CalcPacketRate(m_packetCount, period);
        const uint64_t byteRate = facade.CalcByteRate(m_byteCount, period);
        const double ratio = static_cast<double>(byteRate) / limit;

        const char* action = "None";
        if (packetRate != 0 && ratio > 1.0) {
            action = "increase";
            m_delay = std::max(settings.increasePercent / 100.0 * m_delay,
                               (ratio - 1.0) / static_cast<double>(packetRate) * 1000 * 1000);
        } else if (byteRate < ShareOf(limit, settings.clearPercent)) {
            action = "clear";
            m_delay = 0;
        } else if (byteRate < ShareOf(limit, settings.decreasePercent)) {
            action = "decrease";
            m_delay = ratio * m_delay;
        }
        m_delay = std::clamp(m_delay, 0.0, kLongestDelayUs);
        if (packetRate != 0) {
            m_averagePacketSize = static_cast<double>(byteRate) / static_cast<double>(packetRate);
        }
        Log(LOG_DEBUG, LogRecord("CalcDelay")
                           .Add("Type", action)
                           .Add("size", static_cast<unsigned long long>(m_byteCount))
                           .Add("packet", static_cast<unsigned long long>(m_packetCount))
                           .Add("band[Kbps]", static_cast<float>(Kbps(byteRate)))
                           .Add("delay[usec]", static_cast<float>(m_delay))
                           .Add("max_bitrate[Kbps]", static_cast<long long>(maxBitrate)));
        m_recordState = kPeriodRunning;
        m_byteCount = 0;
        m_packetCount = 0;
        return m_delay;
    }

    void Reset(QosMgr& facade)
    {
        m_packetCount = 0;
        m_byteCount = 0;
        m_lastSize = 0;
        m_recordStart = 0;
        m_delay = 0;
        m_recordState = kNoPeriod;
        m_averagePacketSize = 0;
        int64_t now[2] = {0, 0};
        facade.GetNow(now);
        std::lock_guard guard(m_lock);
        m_averageBytes = 0;
        m_averageStart = now[0];
    }

    void UpdateRecordTime(QosMgr& facade)
    {
        int64_t now[2] = {0, 0};
        facade.GetNow(now);
        if (m_recordState == kNoPeriod) {
            m_recordState = kPeriodRunning;
            m_recordStart = now[0];
        }
        const int64_t period = ReadPacing().recordTimeMs / 1000;
        if (m_recordStart + period <= now[0]) {
            m_recordStart = now[0];
            m_recordState = kPeriodEnded;
        }
    }

    uint32_t GetAverageBitrate(QosMgr& facade)
    {
        std::lock_guard guard(m_lock);
        int64_t now[2] = {0, 0};
        facade.GetNow(now);
        const int64_t elapsed = now[0] - m_averageStart;
        // A clock set back counts as no time at all.
        const uint64_t seconds = elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
        const uint64_t milliseconds = std::min(seconds, std::numeric_limits<uint64_t>::max() / 1000) * 1000;
        const uint64_t byteRate = facade.CalcByteRate(m_averageBytes, milliseconds);
        const auto kbps = static_cast<uint32_t>(std::min(Kbps(byteRate), 4294967295.0));
        Log(LOG_DEBUG, LogRecord("GetAverageBitrate")
                           .Add("rtt_time", static_cast<long long>(elapsed))
                           .Add("total_size[Byte]", static_cast<unsigned long long>(m_averageBytes))
                           .Add("avg band[Kbps]", kbps));
        m_averageBytes = 0;
        m_averageStart = now[0];
        return kbps;
    }

    double CalcPacketDelay(QosMgr&, double delay)
    {
        return m_averagePacketSize > 0 ? m_lastSize / m_averagePacketSize * delay : 0;
    }

    void AddAverageSize(QosMgr&, uint32_t size)
    {
        std::lock_guard guard(m_lock);
        m_averageBytes += size;
    }

private:
    enum RecordState : int32_t { kNoPeriod = 0, kPeriodEnded = 1, kPeriodRunning = 2 };

    Pacing ReadPacing() const
    {
        Pacing values = m_pacing ? m_pacing() : Pacing();
        values.recordTimeMs = std::max(values.recordTimeMs, kShortestRecordTimeMs);
        return values;
    }

    const PacingReader m_pacing;

    // The pacing state: the local-receive thread's alone. The counters are 64
    // bits wide so that no realistic period or pause between answers wraps them.
    uint64_t m_packetCount = 0;
    uint64_t m_byteCount = 0;
    uint32_t m_lastSize = 0;
    int64_t m_recordStart = 0;
    double m_delay = 0;
    RecordState m_recordState = kNoPeriod;
    double m_averagePacketSize = 0;

    // Shared with the round-trip thread.
    std::mutex m_lock;
    uint64_t m_averageBytes = 0;
    int64_t m_averageStart = 0;
};

QosMgr::QosMgr(PacingReader pacing) : m_impl(std::make_shared<Impl>(std::move(pacing)))
{
}

QosMgr::~QosMgr() = default;

void QosMgr::StartOutputLog()
{
}

void QosMgr::StopOutputLog()
{
}

void QosMgr::GetTimeOfDay(int64_t out[2])
{
    m_impl->GetTimeOfDay(*this, out);
}

void QosMgr::GetNow(int64_t out[2])
{
    m_impl->GetNow(*this, out);
}

double QosMgr::AddPacketAndCalcDelay(uint32_t size)
{
    return m_impl->AddPacketAndCalcDelay(*this, size);
}

double QosMgr::CalcDelay()
{
    return m_impl->CalcDelay(*this);
}

uint64_t QosMgr::CalcPacketRate(uint64_t amount, uint64_t milliseconds)
{
    return m_impl->CalcPacketRate(*this, amount, milliseconds);
}

uint64_t QosMgr::CalcByteRate(uint64_t amount, uint64_t milliseconds)
{
    return m_impl->CalcByteRate(*this, amount, milliseconds);
}

void QosMgr::UpdateRecordTime()
{
    m_impl->UpdateRecordTime(*this);
}

void QosMgr::AddPacket(uint32_t size)
{
    m_impl->AddPacket(*this, size);
}

void QosMgr::Reset()
{
    m_impl->Reset(*this);
}

uint32_t QosMgr::GetAverageBitrate()
{
    return m_impl->GetAverageBitrate(*this);
}

double QosMgr::CalcPacketDelay(double delay)
{
    return m_impl->CalcPacketDelay(*this, delay);
}

void QosMgr::AddAverageSize(uint32_t size)
{
    m_impl->AddAverageSize(*this, size);
}

} // namespace QLCOMMON
