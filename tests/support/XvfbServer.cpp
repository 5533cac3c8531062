#include "tests/support/XvfbServer.h"

#include <signal.h>

#include <chrono>

namespace QLTEST {

XvfbServer::XvfbServer(const std::filesystem::path& xvfb, const std::string& screen)
    : m_process(xvfb, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, {}, true),
      // Xvfb writes the number of the display it took once it serves it.
      m_number(m_process.WaitForLine("", std::chrono::seconds(30)))
{
}

XvfbServer::~XvfbServer()
{
    m_process.Signal(SIGTERM);
    m_process.Wait();
}

} // namespace QLTEST
