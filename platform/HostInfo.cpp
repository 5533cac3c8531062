#include "platform/HostInfo.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/AsciiText.h"
#include "platform/FileReader.h"

namespace QLPLATFORM {

namespace {

// os-release is a few lines; a sysfs attribute is at most a page.
constexpr size_t kMaxOsReleaseBytes = 64UL * 1024;
constexpr size_t kMaxAttributeBytes = 4096;
// gethostname fills at most this much, its end kept for the terminating zero.
constexpr size_t kHostNameChars = 2048;

bool ReadText(const std::string& path, size_t maxBytes, std::string& text)
{
    int error = 0;
    return FileReader::Read(path, maxBytes, false, &text, &error) == FileReader::Result::Read;
}

// The first line of a sysfs or procfs attribute, without its line end.
std::string ReadAttribute(const std::string& path)
{
    std::string text;
    if (!ReadText(path, kMaxAttributeBytes, text)) {
        return {};
    }
    return text.substr(0, text.find('\n'));
}

int ReadNumber(const std::string& path, int fallback)
{
    const std::string text = ReadAttribute(path);
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used, 10);
        return used == text.size() ? value : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// "00:50:56:c0:00:08" to its bytes; anything else gives no bytes.
std::vector<uint8_t> ParseHardwareAddress(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 3) {
        const int high = AsciiText::HexDigit(text[i]);
        const int low = i + 1 < text.size() ? AsciiText::HexDigit(text[i + 1]) : -1;
        const bool separatorOk = i + 2 >= text.size() || text[i + 2] == ':';
        if (high < 0 || low < 0 || !separatorOk) {
            return {};
        }
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A value as the shell would read it: double quotes with backslash escapes,
// single quotes taken literally, or a bare word.
std::string UnquoteValue(const std::string& raw)
{
    if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
        return raw.substr(1, raw.size() - 2);
    }
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        std::string value;
        for (size_t i = 1; i + 1 < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 2 < raw.size()) {
                ++i;
            }
            value.push_back(raw[i]);
        }
        return value;
    }
    return raw;
}

std::mutex g_currentLock;
std::shared_ptr<const HostInfo> g_current;

} // namespace

HostInfo::HostInfo() : HostInfo(Roots())
{
}

HostInfo::HostInfo(Roots roots) : m_roots(std::move(roots))
{
}

bool HostInfo::ReadOsRelease(std::map<std::string, std::string>& fields) const
{
    std::string text;
    if (!ReadText(m_roots.etc + "/os-release", kMaxOsReleaseBytes, text)) {
        return false;
    }
    std::map<std::string, std::string> read;
    for (const std::string& raw : AsciiText::Lines(text)) {
        const std::string line = AsciiText::Trim(raw);
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos || equals == 0) {
            continue;
        }
        read[line.substr(0, equals)] = UnquoteValue(line.substr(equals + 1));
    }
    fields = std::move(read);
    return true;
}

std::string HostInfo::KernelValue(const char* file, bool machine) const
{
    std::string text;
    if (ReadText(m_roots.proc + "/sys/kernel/" + file, kMaxAttributeBytes, text)) {
        return text.substr(0, text.find('\n'));
    }
    // Kernels before 6.1 have no "arch" file; uname has both values.
    struct utsname names {};
    if (uname(&names) != 0) {
        return {};
    }
    return machine ? names.machine : names.release;
}

std::string HostInfo::KernelRelease() const
{
    return KernelValue("osrelease", false);
}

std::string HostInfo::Machine() const
{
    return KernelValue("arch", true);
}

std::string HostInfo::HostName()
{
    char name[kHostNameChars] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

HostInfo::NetInterface HostInfo::ReadInterface(const std::string& folder, const std::string& name) const
{
    NetInterface row;
    row.name = name;
    row.index = ReadNumber(folder + "/ifindex", 0);
    row.link = ReadNumber(folder + "/iflink", row.index);
    row.type = ReadNumber(folder + "/type", -1);
    row.address = ParseHardwareAddress(ReadAttribute(folder + "/address"));
    row.hasDevice = Exists(folder + "/device");
    row.isTunTap = Exists(folder + "/tun_flags");
    return row;
}

bool HostInfo::ListInterfaces(std::vector<NetInterface>& list) const
{
    const std::string table = m_roots.sys + "/class/net";
    const std::string prefix = table + "/";
    DIR* dir = opendir(table.c_str());
    if (dir == nullptr) {
        return false;
    }
    std::vector<NetInterface> rows;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        rows.push_back(ReadInterface(prefix + name, name));
    }
    closedir(dir);
    std::sort(rows.begin(), rows.end(), [](const NetInterface& a, const NetInterface& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    list = std::move(rows);
    return true;
}

std::shared_ptr<const HostInfo> HostInfo::Current()
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    if (!g_current) {
        g_current = std::make_shared<const HostInfo>();
    }
    return g_current;
}

void HostInfo::SetCurrent(std::shared_ptr<const HostInfo> info)
{
    std::lock_guard<std::mutex> guard(g_currentLock);
    g_current = std::move(info);
}

} // namespace QLPLATFORM
