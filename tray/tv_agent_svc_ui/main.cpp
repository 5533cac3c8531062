// The tray program's entry: crash dumps first, then the command line.

#include <exception>
#include <optional>

#include "tray/App.h"
#include "tray/StateFolder.h"
#include "win-common/error/WinErrors.h"
#include "win-common/system/CrashDumpFilter.h"

int main(int argc, char** argv)
{
    // The dump goes beside the log. A crash handler can show nothing safely, so
    // no dump hook is installed: the path is always the same.
    const std::optional<QLPLATFORM::PrivateTempFolder> folder = QLAGENTGUI::StateFolder::Prepare();
    const bool dumps = folder && QLCOMMON::InstallCrashDumpFilter(L"tv-agent-gui.dmp", *folder);

    int result = QLCOMMON::E_FAIL;
    try {
        QLAGENTGUI::App app;
        result = app.Run(argc, argv);
    } catch (const std::exception&) {
        result = QLCOMMON::E_FAIL;
    }

    if (dumps) {
        QLCOMMON::UninstallCrashDumpFilter();
    }
    return QLAGENTGUI::App::ExitStatus(result);
}
