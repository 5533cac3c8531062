#pragma once
// The tray program's start and end. Command line:
//   /user            started by root (an installer): start the program again as
//                    the user of the active graphical session, then end
//   /service_id X    talk to the service of that id
//   /log_level N     write the log up to level N (nothing without it)
// Every argument but /user takes the next one as its value.

#include <cstdint>
#include <memory>
#include <string>

#include "win-common/util/Version.h"

namespace QLAGENTGUI {

class SessionRelauncher;
class SettingHandlerGui;

class App {
public:
    // relauncher: how "/user" starts the program in the user's session; none
    // gives the system's.
    explicit App(std::shared_ptr<SessionRelauncher> relauncher = nullptr);
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Parses the command line before anything is shown, then either relaunches
    // (2) or runs the program until its window goes (1). E_FAIL for a bad command
    // line. argv[0] is the program's path. Throws std::invalid_argument without
    // arguments.
    int Run(int argc, char** argv);

    // S_OK or E_FAIL; fills the fields below. Switches are compared exactly.
    int32_t ParseCommandLine(int argc, const wchar_t* const* argv);

    // The process's exit status for a result of Run, in 8 bits: 1 and 2 as they
    // are, 3 for a bad command line, 1 for anything else.
    static int ExitStatus(int result);

    // The system's language, by the service's rule (Japanese when the system
    // locale is "ja", else English): index and code in the settings, and the
    // string table's language.
    static void PickLanguage(SettingHandlerGui& settings);

    bool m_relaunch = false;
    std::wstring m_service_id;
    // The running program's folder with its trailing "/"; only with /service_id.
    std::wstring m_program_folder;
    int32_t m_log_level = 0;

private:
    int RunWindow(int argc, char** argv);
    void OpenLog();
    void RunRestartScript() const;

    std::shared_ptr<SessionRelauncher> m_relauncher;
    QLCOMMON::Version m_version;
    // The program's one settings object, made when the window's run starts:
    // the icon window, the settings dialogs and the message dialog work on it.
    std::shared_ptr<SettingHandlerGui> m_settings;
};

} // namespace QLAGENTGUI
