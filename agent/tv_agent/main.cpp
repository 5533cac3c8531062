// The service program's entry: crash dumps first, then the command line.

#include <exception>
#include <string>
#include <vector>

#include "agent/App.h"
#include "platform/HeapRelease.h"
#include "win-common/error/WinErrors.h"
#include "win-common/system/CrashDumpFilter.h"
#include "win-common/text/StringUtils.h"

int main(int argc, char** argv)
{
    QLPLATFORM::HeapRelease::Configure();
    // The service shows nothing after a crash dump: no dump hook is installed.
    const bool dumps = QLCOMMON::InstallCrashDumpFilter(L"tv-agent.dmp");

    int result = QLCOMMON::E_FAIL;
    try {
        std::vector<std::wstring> arguments;
        arguments.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i) {
            arguments.push_back(QLCOMMON::StringUtils::StringToWstring(argv[i]));
        }
        std::vector<const wchar_t*> pointers;
        pointers.reserve(arguments.size());
        for (const std::wstring& argument : arguments) {
            pointers.push_back(argument.c_str());
        }
        QLAGENT::App app;
        result = app.Run(argc, pointers.data());
    } catch (const std::exception&) {
        // An argument that is not UTF-8 is a bad command line.
        result = QLCOMMON::E_FAIL;
    }

    if (dumps) {
        QLCOMMON::UninstallCrashDumpFilter();
    }
    return QLAGENT::App::ExitStatus(result);
}
