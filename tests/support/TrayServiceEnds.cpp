#include "tests/support/TrayServiceEnds.h"

#include <sys/stat.h>

#include <fstream>

#include "agent/BroadCastStatus.h"
#include "agent/IClientUpdater.h"
#include "agent/ILoginMessages.h"
#include "agent/RequestReceiver.h"
#include "agent/SettingMgr.h"
#include "agent/SettingReaders.h"
#include "tests/support/Eventually.h"
#include "tests/support/QuietClientUpdater.h"
#include "win-common/text/StringUtils.h"

namespace QLTEST {

namespace fs = std::filesystem;

class TrayServiceEnds::Login : public QLAGENT::ILoginMessages {
public:
    int32_t SendMsg(int32_t code) override
    {
        const std::lock_guard guard(m_lock);
        ++m_counts[code];
        return 0;
    }
    bool IsLoggedIn() override { return false; }
    int Count(int32_t code) const
    {
        const std::lock_guard guard(m_lock);
        const auto found = m_counts.find(code);
        return found == m_counts.end() ? 0 : found->second;
    }

private:
    mutable std::mutex m_lock;
    std::map<int32_t, int> m_counts;
};

// Each check ends on a thread of its own, as the real one does, with the result
// set and no update found.
class TrayServiceEnds::Updater : public QuietClientUpdater {
public:
    Updater(std::atomic<int>& checks, std::atomic<uint32_t>& result) : m_checks(checks), m_result(result) {}
    ~Updater() override { Stop(); }
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;
    void Stop() override
    {
        if (m_check.joinable()) {
            m_check.join();
        }
    }
    int32_t StartCheckForUpdates(bool, ResultCallback onResult) override
    {
        Stop();
        ++m_checks;
        m_check = std::thread([this, onResult] { onResult(m_result.load(), QLCOMMON::ClientUpdateInfoItem()); });
        return 0;
    }

private:
    std::atomic<int>& m_checks;
    std::atomic<uint32_t>& m_result;
    std::thread m_check;
};

TrayServiceEnds::TrayServiceEnds()
    : m_settings(std::make_unique<QLAGENT::SettingMgr>()), m_login(std::make_unique<Login>()),
      m_updater(std::make_unique<Updater>(m_checks, m_update_result))
{
    const fs::path program = m_pipes.Scratch() / "program";
    fs::create_directory(program);
    fs::permissions(program, fs::perms(0755));
    m_settings->m_program_folder = QLCOMMON::StringUtils::StringToWstring(program.string()) + L"/";
    std::ofstream(program / "tvcln.cfg") << "Name = bob\nDisplayName = Desk 1\nHttpProxyPort = 3128\n";
    ::chmod((program / "tvcln.cfg").c_str(), 0644);
    m_settings->Load();
}

TrayServiceEnds::~TrayServiceEnds()
{
    Stop();
}

bool TrayServiceEnds::Start()
{
    Stop();
    m_broadcast = std::make_unique<QLAGENT::BroadCastStatus>(L"");
    QLAGENT::RequestReceiver::Parts parts;
    parts.settings = m_settings.get();
    parts.login = m_login.get();
    parts.broadcast = m_broadcast.get();
    parts.updater = m_updater.get();
    parts.proxy = QLAGENT::ProxyStore();
    m_receiver = std::make_unique<QLAGENT::RequestReceiver>(std::move(parts));
    m_receiver->Start();
    m_running = true;
    m_loop = std::thread([this] { m_broadcast->Run(m_running); });
    return Eventually([this] {
        return fs::exists(m_pipes.Path() / "tv_agent_gui_msg_from_ui") &&
               fs::exists(m_pipes.Path() / "tv_agent_gui_msg_from_svc");
    });
}

void TrayServiceEnds::Stop()
{
    m_running = false;
    if (m_loop.joinable()) {
        m_loop.join();
    }
    // The request loop first, so that no check starts after the last one ended.
    if (m_receiver) {
        m_receiver->Stop();
    }
    m_updater->Stop();
    m_receiver.reset();
    m_broadcast.reset();
}

void TrayServiceEnds::DropStatusClients()
{
    m_running = false;
    m_loop.join();
    m_running = true;
    m_loop = std::thread([this] { m_broadcast->Run(m_running); });
}

int TrayServiceEnds::LoginMessages(int32_t code) const
{
    return m_login->Count(code);
}

} // namespace QLTEST
