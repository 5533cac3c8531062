#pragma once
// What a test of the service's login works with: a loopback HTTPS login server
// with a certificate of a test authority that the HTTP client and the
// certificate pre-check trust, a fresh settings store pointing at it in a
// temp folder, the status posts and the base stream recorded, the loop's
// clock in simulated time, and the log lines and reported errors captured.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agent/Authentication.h"
#include "agent/SettingMgr.h"
#include "tests/support/BaseConnectionStub.h"
#include "tests/support/HookRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoginServer.h"
#include "tests/support/ScopedHttpTrust.h"
#include "tests/support/SimulatedClock.h"
#include "tests/support/StartUpState.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCA.h"

namespace QLTEST {

class LoginFixture : public ::testing::Test {
protected:
    LoginFixture();
    ~LoginFixture() override;

    // A login object over the fixture's parts; the pre-check trusts the
    // fixture's authority unless given a list of its own (PEM texts ended by
    // an empty text, kept alive by the caller).
    std::unique_ptr<QLAGENT::Authentication> Make(const char* const* preCheckTrust = nullptr);

    bool HasLine(const std::string& text) const { return !m_log.LinesWith({text}).empty(); }
    size_t CountLines(const std::string& text) const { return m_log.LinesWith({text}).size(); }

    // The fixture's start-up (messages, hooks, store) is undone after the test.
    StartUpState m_startUp;
    TempDir m_dir;
    LogCapture m_log;
    HookRecorder m_hooks;
    TestCA m_ca;
    LoginServer m_server;
    ScopedHttpTrust m_trust;
    std::unique_ptr<QLAGENT::SettingMgr> m_settings;
    std::shared_ptr<SimulatedClock> m_clock = std::make_shared<SimulatedClock>();
    std::shared_ptr<StatusRecorder> m_status;
    std::shared_ptr<BaseConnectionStub> m_base = std::make_shared<BaseConnectionStub>();
    // Makes the login's base connection in place of m_base when set.
    QLAGENT::Authentication::BaseConnectionMaker m_makeBase;
    // The random source of the loop's retry waits; empty: the loop's own.
    std::function<uint32_t()> m_random;
    // The loop runs on the system's clock instead of m_clock.
    bool m_realTime = false;

private:
    std::string m_caPem;
    const char* m_trusted[2];
};

} // namespace QLTEST
