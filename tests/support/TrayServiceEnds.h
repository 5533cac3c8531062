#pragma once
// The service's ends of the tray program's two pipes, in this process: the
// request server and the status broadcast of the service itself, over a
// settings file of the test's own ("Name = bob", "DisplayName = Desk 1"), in a
// runtime folder pinned for the test. The login only counts the messages it is
// sent; an update check asked for ends at once with the result set.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/PipeFolder.h"

namespace QLAGENT {
class BroadCastStatus;
class RequestReceiver;
class SettingMgr;
} // namespace QLAGENT

namespace QLTEST {

class TrayServiceEnds {
public:
    TrayServiceEnds();
    ~TrayServiceEnds();
    TrayServiceEnds(const TrayServiceEnds&) = delete;
    TrayServiceEnds& operator=(const TrayServiceEnds&) = delete;

    // Serves both pipes, once their sockets exist; false when they do not come.
    bool Start();
    // Both servers gone, every client disconnected.
    void Stop();
    // The status loop ends (which disconnects its clients) and runs again.
    void DropStatusClients();

    // Valid while started.
    QLAGENT::BroadCastStatus& Broadcast() { return *m_broadcast; }
    QLAGENT::SettingMgr& Settings() { return *m_settings; }
    // How many login messages of the code the tray's requests made.
    int LoginMessages(int32_t code) const;
    int UpdateChecks() const { return m_checks.load(); }
    // The result that every update check ends with (0 by default: no update).
    void SetUpdateResult(uint32_t result) { m_update_result.store(result); }

    const PipeFolder& Pipes() const { return m_pipes; }

private:
    class Login;
    class Updater;

    PipeFolder m_pipes;
    std::unique_ptr<QLAGENT::SettingMgr> m_settings;
    std::unique_ptr<Login> m_login;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<QLAGENT::BroadCastStatus> m_broadcast;
    std::unique_ptr<QLAGENT::RequestReceiver> m_receiver;
    std::atomic<bool> m_running{false};
    std::thread m_loop;
    std::atomic<int> m_checks{0};
    std::atomic<uint32_t> m_update_result{0};
};

} // namespace QLTEST
