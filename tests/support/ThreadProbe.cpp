#include "tests/support/ThreadProbe.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Eventually.h"

namespace QLTEST {

namespace {

// The state letter of /proc/self/task/<id>/stat: the field after the name,
// which is in parentheses and may hold blanks and parentheses itself.
char StateOf(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::stringstream text;
    text << file.rdbuf();
    const std::string stat = text.str();
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

} // namespace

pid_t ThreadProbe::CurrentId()
{
    return ::gettid();
}

bool ThreadProbe::WaitAsleep(pid_t thread)
{
    return Eventually([thread] { return StateOf(thread) == 'S'; });
}

} // namespace QLTEST
