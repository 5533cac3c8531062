#include "win-common/system/SystemFacts.h"

#include <algorithm>
#include <map>

#include "platform/HostInfo.h"
#include "win-common/log/Logger.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLCOMMON {

namespace {

using QLPLATFORM::HostInfo;

void LogLine(LogLevel level, const char* message)
{
    Logger::WriteRecord(level, LogRecord(message));
}

// The 64-bit machines, as Windows counts AMD64, ARM64 and IA64.
bool Is64Bit(const std::string& machine)
{
    return machine.find("64") != std::string::npos || machine == "s390x";
}

std::string Field(const std::map<std::string, std::string>& fields, const char* name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

} // namespace

bool GetOSInfo(std::string& type, std::string& version)
{
    const auto host = HostInfo::Current();
    std::map<std::string, std::string> fields;
    if (!host->ReadOsRelease(fields)) {
        return false;
    }
    const std::string product = Field(fields, "NAME");
    const std::string build = host->KernelRelease();
    std::string release = Field(fields, "VERSION_ID");
    if (release.empty()) {
        release = Field(fields, "BUILD_ID"); // rolling releases
    }
    if (product.empty() || build.empty() || release.empty()) {
        return false;
    }
    const char* architecture = Is64Bit(host->Machine()) ? "Win64" : "Win32";
    version = product + " " + architecture + " Version " + release + "(Build " + build + ")";
    type = "Windows";
    return true;
}

bool GetMacAddressList(std::vector<std::wstring>& list)
{
    std::vector<HostInfo::NetInterface> rows;
    if (!HostInfo::Current()->ListInterfaces(rows)) {
        LogLine(LOG_DEBUG, "Failed to get if_table");
        return false;
    }
    std::vector<std::wstring> found;
    for (const HostInfo::NetInterface& row : rows) {
        if (row.type != HostInfo::ARPHRD_ETHER) {
            continue;
        }
        if (row.isTunTap) {
            LogLine(LOG_DEBUG, "is virtual nic");
            continue;
        }
        uint8_t b[6] = {};
        std::copy_n(row.address.begin(), std::min<size_t>(row.address.size(), 6), b);
        if (IsVirtualMacAddress(b)) {
            LogLine(LOG_DEBUG, "is virtual mac address");
            continue;
        }
        if (row.address.size() != 6) {
            continue;
        }
        if (!row.hasDevice) {
            LogLine(LOG_DEBUG, "not HardwareInterface address");
            continue;
        }
        // An interface stacked on another one (iflink names the other) has no
        // connector of its own.
        if (row.link != row.index) {
            LogLine(LOG_DEBUG, "not present Connector on the network interface");
            continue;
        }
        found.push_back(WinFormat::Format(L"%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", b[0], b[1], b[2], b[3], b[4], b[5]));
    }
    list = std::move(found);
    return true;
}

std::wstring GetHostName()
{
    return StringUtils::StringToWstring(HostInfo::HostName());
}

bool GetAntivirusState(int32_t /*provider*/, int32_t& health)
{
    health = 1;
    return false;
}

bool IsVirtualMacAddress(const uint8_t* b)
{
    if (b == nullptr) {
        return false;
    }
    const char* reason = nullptr;
    if (b[0] == 'D' && b[1] == 'E' && b[2] == 'S' && b[3] == 'T' && b[4] == 0) {
        reason = "skip DUN adapter";
    } else if (b[0] == 0x00 && b[1] == 0x50 && b[2] == 0x56 && b[3] == 0xC0 && b[4] == 0x00) {
        reason = "skip vmware mac address";
    } else if (b[0] == 0x00 && b[1] == 0xFF) {
        reason = "skip TAP-Win mac address";
    } else if (std::all_of(b, b + 6, [](uint8_t byte) { return byte == 0; })) {
        reason = "skip all-zero address";
    }
    if (reason == nullptr) {
        return false;
    }
    LogLine(LOG_WARNING, reason);
    return true;
}

} // namespace QLCOMMON
