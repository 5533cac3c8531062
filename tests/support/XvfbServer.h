#pragma once
// An X server of the test's own (Xvfb) on a display that Xvfb picks free,
// ended with the object.

#include <filesystem>
#include <string>

#include "tests/support/AgentProcess.h"

namespace QLTEST {

class XvfbServer {
public:
    // One screen of that geometry ("480x240x24"); throws when Xvfb cannot be started.
    XvfbServer(const std::filesystem::path& xvfb, const std::string& screen);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The display's number; empty when Xvfb did not start within the wait.
    const std::string& Number() const { return m_number; }
    // ":" and the number.
    std::string Display() const { return ":" + m_number; }

private:
    AgentProcess m_process;
    std::string m_number;
};

} // namespace QLTEST
