#include "platform/SystemLoad.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/UniqueFd.h"

namespace QLPLATFORM {

namespace {

// Enough for the aggregate line of stat and every line of meminfo and
// wireless; what lies beyond (the per-processor and interrupt lines of a large
// machine) is never read.
constexpr size_t kHeadBytes = 16UL * 1024;

// cfg80211 reports link quality from 0 to 70.
constexpr double kBestLinkQuality = 70.0;

// The first bytes of a /proc file; empty when it cannot be read.
std::string ReadHead(const std::string& path)
{
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        return {};
    }
    std::string data(kHeadBytes, '\0');
    size_t used = 0;
    while (used < data.size()) {
        const ssize_t got = read(file.Get(), data.data() + used, data.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        used += static_cast<size_t>(got);
    }
    data.resize(used);
    return data;
}

// The whitespace-separated fields of a line.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;) {
        fields.push_back(field);
    }
    return fields;
}

bool ParseUnsigned(const std::string& text, uint64_t& value)
{
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && next == end;
}

// A quality column: a number that the kernel may mark as fresh with a dot.
bool ParseQuality(std::string text, double& value)
{
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && next == end;
}

// The kB value of a meminfo line "Key:   123 kB".
bool MeminfoValue(const std::vector<std::string>& lines, const std::string& key, uint64_t& value)
{
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() >= 2 && fields[0] == key + ":") {
            return ParseUnsigned(fields[1], value);
        }
    }
    return false;
}

std::mutex g_currentLock;
std::shared_ptr<const SystemLoad> g_current;

} // namespace

SystemLoad::SystemLoad() : SystemLoad("/proc")
{
}

SystemLoad::SystemLoad(std::string procRoot) : m_proc(std::move(procRoot))
{
}

bool SystemLoad::ReadCpuTimes(CpuTimes& times) const
{
    const std::string text = ReadHead(m_proc + "/stat");
    const std::vector<std::string> fields = Fields(text.substr(0, text.find('\n')));
    // cpu user nice system idle [iowait irq softirq steal [guest guest_nice]];
    // guest time is already part of user time.
    if (fields.size() < 5 || fields[0] != "cpu") {
        return false;
    }
    const size_t counted = std::min<size_t>(fields.size(), 9);
    uint64_t values[8] = {};
    for (size_t i = 1; i < counted; ++i) {
        if (!ParseUnsigned(fields[i], values[i - 1])) {
            return false;
        }
    }
    uint64_t total = 0;
    for (uint64_t value : values) {
        total += value;
    }
    const uint64_t idle = values[3] + values[4];
    times.total = total;
    times.busy = total - idle;
    return true;
}

bool SystemLoad::Utility(const CpuTimes& earlier, const CpuTimes& later, float& percent)
{
    if (later.total <= earlier.total || later.busy < earlier.busy) {
        return false;
    }
    const uint64_t busy = std::min(later.busy - earlier.busy, later.total - earlier.total);
    percent = static_cast<float>(100.0 * static_cast<double>(busy) / static_cast<double>(later.total - earlier.total));
    return true;
}

bool SystemLoad::MemoryLoad(float& percent) const
{
    const std::vector<std::string> lines = AsciiText::Lines(ReadHead(m_proc + "/meminfo"));
    uint64_t total = 0;
    uint64_t available = 0;
    if (!MeminfoValue(lines, "MemTotal", total) || total == 0) {
        return false;
    }
    if (!MeminfoValue(lines, "MemAvailable", available)) {
        // Kernels before 3.14 do not estimate it: free memory and caches.
        uint64_t free = 0;
        uint64_t buffers = 0;
        uint64_t cached = 0;
        if (!MeminfoValue(lines, "MemFree", free)) {
            return false;
        }
        MeminfoValue(lines, "Buffers", buffers);
        MeminfoValue(lines, "Cached", cached);
        available = free + buffers + cached;
    }
    const uint64_t used = total - std::min(available, total);
    const uint64_t wholePercent = used * 100 / total;
    percent = static_cast<float>(wholePercent);
    return true;
}

float SystemLoad::WirelessQuality() const
{
    // Two heading lines, then "iface: status link level noise ...".
    const std::vector<std::string> lines = AsciiText::Lines(ReadHead(m_proc + "/net/wireless"));
    double best = 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::vector<std::string> fields = Fields(lines[i].substr(colon + 1));
        double link = 0;
        if (fields.size() >= 2 && ParseQuality(fields[1], link) && link > 0) {
            best = std::max(best, std::min(100.0, link * 100.0 / kBestLinkQuality));
        }
    }
    return static_cast<float>(best);
}

uint64_t SystemLoad::UpTimeMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

std::shared_ptr<const SystemLoad> SystemLoad::Current()
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    if (!g_current) {
        g_current = std::make_shared<const SystemLoad>();
    }
    return g_current;
}

void SystemLoad::SetCurrent(std::shared_ptr<const SystemLoad> load)
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    g_current = std::move(load);
}

} // namespace QLPLATFORM
