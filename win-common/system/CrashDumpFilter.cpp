#include "win-common/system/CrashDumpFilter.h"

#include <algorithm>

#include "platform/CrashReport.h"
#include "platform/UniqueFd.h"
#include "win-common/log/LogHooks.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON {

wchar_t CrashDumpPath[kCrashDumpPathChars] = {};

namespace {

// The path in the forms the signal handler needs, made before any crash: it
// may not allocate or convert text then.
char g_narrowPath[kCrashDumpPathChars * 4 + 1] = {};
std::wstring g_hookPath;

void OnCrashSignal(const QLPLATFORM::CrashSignals::SignalInfo* info)
{
    CrashDumpFilter(info);
}

} // namespace

int32_t CrashDumpFilter(const QLPLATFORM::CrashSignals::SignalInfo* info)
{
    if (g_narrowPath[0] == '\0') {
        return 1;
    }
    // Closed after the hook's call.
    const QLPLATFORM::UniqueFd file(QLPLATFORM::PrivateTempFolder::ReplaceFile(g_narrowPath));
    if (!file.IsValid()) {
        return 1;
    }
    QLPLATFORM::CrashReport::Write(file.Get(), info);
    if (CrashDumpHook) {
        CrashDumpHook(g_hookPath);
    }
    return 1;
}

bool InstallCrashDumpFilter(const std::wstring& fileName, const QLPLATFORM::PrivateTempFolder& folder)
{
    if (fileName.empty() || fileName.find(L'/') != std::wstring::npos || folder.Prepare() != 0) {
        return false;
    }
    const std::wstring path = StringUtils::StringToWstring(folder.Path()) + L"/" + fileName;
    const std::string narrow = StringUtils::WstringToString(path);
    if (path.size() >= kCrashDumpPathChars || narrow.size() >= sizeof g_narrowPath) {
        return false;
    }
    std::fill(std::begin(CrashDumpPath), std::end(CrashDumpPath), L'\0');
    std::copy(path.begin(), path.end(), CrashDumpPath);
    std::fill(std::begin(g_narrowPath), std::end(g_narrowPath), '\0');
    std::copy(narrow.begin(), narrow.end(), g_narrowPath);
    g_hookPath = path;
    QLPLATFORM::CrashReport::Prepare();
    return QLPLATFORM::CrashSignals::Install(OnCrashSignal);
}

void UninstallCrashDumpFilter()
{
    QLPLATFORM::CrashSignals::Uninstall();
}

} // namespace QLCOMMON
