#pragma once
// The command line of the service program and the one mode it runs:
//   /service       run as the systemd service
//   /run_as_app    run in the foreground until SIGINT or SIGTERM
//   /install       write and enable the systemd unit
//   /remove        stop the service, disable and delete the unit
//   /service_stop  stop the running service
//   /service_id X  run as one of several services on the machine, named by X

#include <cstdint>
#include <string>

namespace QLAGENT {

class App {
public:
    virtual ~App() = default;

    // Parses, picks the language, names the service and runs the first mode
    // given in the order service, run_as_app, install, remove, service_stop.
    // The mode's result: 0 success, 1 failure, E_FAIL for a bad command line
    // (see ExitStatus). argv[0] is the program's path.
    int Run(int argc, const wchar_t* const* argv);

    // 0 or E_FAIL. A switch takes no value; any other argument takes the next
    // one, which must be there and must not begin with "/". A "/service_id"
    // value that is not 1 to 32 of A-Z, a-z, 0-9, "_" and "-" is skipped, as is
    // every unknown argument with its value.
    int32_t ParseCommandLine(int argc, const wchar_t* const* argv);

    // The process's exit status for a result of Run: 0 and 1 as they are, 2 for
    // a bad command line, 1 for anything else.
    static int ExitStatus(int result);

    bool install = false;
    bool remove = false;
    bool service = false;
    bool service_stop = false;
    bool run_as_app = false;
    std::wstring service_id;
};

} // namespace QLAGENT
