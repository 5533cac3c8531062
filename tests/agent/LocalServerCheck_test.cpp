/*
 * Runs the local server check against a made-up machine and pins the code it returns, the log
 * lines it writes and the time it waits. The fixture feeds the check from four sides: registry
 * values and files in a temporary tree, scripted unit states, a simulated clock and the
 * process-wide settings. A test shapes that machine first, then builds the check with Check(),
 * runs CheckLocalServer or just its waiting part, WaitLocalServerListening, and reads the outcome
 * from the log, the clock and the questions the units recorded. The stop test alone uses a real
 * clock, because it ends the wait from another thread.
 */
#include "agent/LocalServerCheck.h"

#include <gtest/gtest.h>

#include <bit>
#include <future>
#include <thread>

#include "agent/SettingMgr.h"
#include "agent/SettingReaders.h"
#include "platform/MachineRegistry.h"
#include "tests/support/Eventually.h"
#include "tests/support/HostTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedUnitState.h"
#include "tests/support/SimulatedClock.h"

namespace {

using QLAGENT::LocalServerCheck;
using QLAGENT::SettingMgr;
using QLPLATFORM::MachineRegistry;
using QLPLATFORM::RegistryFile;
using QLTEST::ScriptedUnitState;
using Reach = QLPLATFORM::IUnitState::Reach;
using Lines = std::vector<std::string>;

const char kTerminalServer[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server";

// Rows as a little-endian host's kernel writes them.
static_assert(std::endian::native == std::endian::little);
// Listening() puts this before the rows of both tables, so a machine without listeners still has a
// heading line and not an empty file.
const char kHeading[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::string ListenRow(const std::string& address, uint16_t port)
{
    char hexPort[8];
    std::snprintf(hexPort, sizeof(hexPort), "%04X", port);
    // The remote end has to be as wide as the local one, or the row would fit neither table. A
    // listener has no peer, hence the zeros.
    const std::string remote = address.size() == 8 ? "00000000:0000" : std::string(32, '0') + ":0000";
    return "   0: " + address + ":" + hexPort + " " + remote + " 0A 00000000:00000000 00:00000000 00000000 0 0 1 1\n";
}

// A machine for the check: its registry store, xrdp's files and its /proc
// tables in a fixture tree; systemd's answers, the settings and a simulated
// clock; the log at every level.
class LocalServerCheckTest : public testing::Test {
public:
    void SetUp() override
    {
        NewMachine();
        Settings(true, 180);
    }
    // The registry store and the settings are shared by the whole process and outlive the fixture,
    // so both are put back here for whatever test runs next.
    void TearDown() override
    {
        MachineRegistry::SetCurrent(nullptr);
        Settings(true, 180);
    }

    // A fresh tree, store and log.
    void NewMachine()
    {
        // The old capture has to be gone before the next one is made. Assigning a new one straight
        // over it would construct the second while the first still exists.
        m_log.reset();
        m_tree = std::make_unique<QLTEST::HostTree>();
        // The path climbs out of the tree's proc directory to a var beside it, which keeps the
        // store's files inside this tree. A new tree therefore also means a store without values
        // from the case before.
        m_registry = std::make_shared<MachineRegistry>(m_tree->Roots().proc + "/../var", m_tree->Etc());
        // The check is not handed a registry when it is built, so it sees this store's values
        // through the current one.
        MachineRegistry::SetCurrent(m_registry);
        m_log = std::make_unique<QLTEST::LogCapture>();
    }

    // Both values change under the settings' lock, so a reader that takes the lock sees the pair
    // together. Being static, it can be called from a hook that does not capture the fixture.
    static void Settings(bool check, int32_t checkTime)
    {
        const auto settings = SettingMgr::GetInstance();
        std::lock_guard guard(settings->m_lock);
        settings->m_check_local_server = check;
        settings->m_check_time = checkTime;
    }

    // CreateKey runs before each value, so it has to return 0 for an existing key as well: the
    // registry cases write two values under the same key. A failed ASSERT leaves only this helper,
    // and the test goes on.
    void SetDword(const std::string& key, const std::string& name, uint32_t value)
    {
        ASSERT_EQ(0, m_registry->CreateKey(key));
        ASSERT_EQ(0, m_registry->SetValue(key, name, RegistryFile::Dword(value)));
    }
    void XrdpPort(const std::string& port) const
    {
        m_tree->Write("etc/xrdp/xrdp.ini", "[Globals]\nport=" + port + "\n");
    }
    // Writes both tables at each call, so giving IPv4 rows alone also takes away the IPv6
    // listeners of an earlier call.
    void Listening(const std::string& ipv4Rows, const std::string& ipv6Rows = "") const
    {
        m_tree->Write("proc/net/tcp", kHeading + ipv4Rows);
        m_tree->Write("proc/net/tcp6", kHeading + ipv6Rows);
    }

    // Call this after NewMachine, since the listen table is bound to the tree of that moment. The
    // units stay in m_units, shared with the check, so a test can still hook into them and count
    // their questions once the check is built.
    LocalServerCheck Check(std::shared_ptr<ScriptedUnitState> units)
    {
        m_units = std::move(units);
        return LocalServerCheck({m_units, std::make_shared<QLPLATFORM::TcpListenTable>(m_tree->Roots().proc), m_clock,
                                 &QLAGENT::ReadLocalServerCheck});
    }

    // "LEVEL text" of each log line.
    Lines Logged() const
    {
        Lines logged;
        for (const std::string& line : m_log->Lines()) {
            // Seven is the length of the tab and "level:", so this is where the level's own text
            // begins.
            const size_t level = line.find("\tlevel:") + 7;
            // The message is the field behind username. The inner search steps past the tab that
            // opens username, the outer one finds the tab that closes it, and the text starts one
            // further.
            const size_t text = line.find('\t', line.find("\tusername:") + 1) + 1;
            logged.push_back(line.substr(level, line.find('\t', level) - level) + " " + line.substr(text));
        }
        return logged;
    }

    std::unique_ptr<QLTEST::HostTree> m_tree;
    std::shared_ptr<MachineRegistry> m_registry;
    std::unique_ptr<QLTEST::LogCapture> m_log;
    // NewMachine does not replace the clock, so time runs on from case to case and the tests
    // compare differences, not absolute ticks.
    std::shared_ptr<QLTEST::SimulatedClock> m_clock = std::make_shared<QLTEST::SimulatedClock>();
    std::shared_ptr<ScriptedUnitState> m_units;
};

const std::string kStart = "ANNOYING CheckLocalServer...Start";
// Written once the registry and the service's configuration have passed, before the wait for the
// port. It can therefore stand ahead of an End line with code 3, 13 or 15.
const std::string kSuccess = "ANNOYING CheckLocalServer... Success";
const std::string kNoSystemd =
    "ANNOYING No system bus with systemd: xrdp.service's start type and state are not checked, only its port.";
// The closing line belongs to failures: a check that returns 0 has kSuccess as its last line.
std::string End(int code)
{
    return "WARNING CheckLocalServer...End, error= " + std::to_string(code);
}

TEST_F(LocalServerCheckTest, RegistryAndServiceCasesGiveTheirCodesAndLines)
{
    struct Case {
        const char* what;
        std::function<void(LocalServerCheckTest&)> machine;
        // The states are given one per question, and the last one is repeated from then on. A
        // nullopt is a state that cannot be read.
        std::deque<std::optional<std::string>> active;
        std::optional<std::string> load;
        Reach reach;
        int32_t code;
        Lines lines;
    };
    // The only listener is on the IPv6 any-address, with the IPv4 table empty, so these cases also
    // need the check to accept an IPv6 listener for a plain port number.
    const auto listening = [](LocalServerCheckTest& t) {
        t.XrdpPort("3389");
        t.Listening("", ListenRow(std::string(32, '0'), 3389));
    };
    // The returned function runs after this call has ended, so it has to hold its values by copy.
    const auto registry = [listening](uint32_t tsEnabled, uint32_t deny) {
        return [=](LocalServerCheckTest& t) {
            listening(t);
            t.SetDword(kTerminalServer, "TSEnabled", tsEnabled);
            t.SetDword(kTerminalServer, "fDenyTSConnections", deny);
        };
    };
    // The rows follow the order in which the check looks: registry, system bus, unit, load state,
    // then running state and port. TSEnabled 7 passes just as 1 does, and fDenyTSConnections
    // denies at 1 but not at 2. An unreadable running state comes after the Success line, because
    // that state is first asked for in the wait.
    const std::vector<Case> cases = {
        {"registry values absent, xrdp running and listening",
         listening,
         {"active"},
         "loaded",
         Reach::Reachable,
         0,
         {kStart, kSuccess}},
        {"TSEnabled 1, fDenyTSConnections 0",
         registry(1, 0),
         {"active"},
         "loaded",
         Reach::Reachable,
         0,
         {kStart, kSuccess}},
        {"fDenyTSConnections 2 is no denial",
         registry(7, 2),
         {"active"},
         "loaded",
         Reach::Reachable,
         0,
         {kStart, kSuccess}},
        {"TSEnabled 0",
         registry(0, 0),
         {"active"},
         "loaded",
         Reach::Reachable,
         1,
         {kStart, "ANNOYING TSEnabled = 0.", End(1)}},
        {"fDenyTSConnections 1",
         registry(1, 1),
         {"active"},
         "loaded",
         Reach::Reachable,
         2,
         {kStart, "ANNOYING fDenyTSConnections = 1", End(2)}},
        {"a system bus that cannot be used",
         listening,
         {"active"},
         "loaded",
         Reach::Refused,
         6,
         {kStart, "WARNING OpenScm failed.", End(6)}},
        {"xrdp.service does not exist",
         listening,
         {"inactive"},
         "not-found",
         Reach::Reachable,
         7,
         {kStart, "WARNING OpenSvc failed.", End(7)}},
        {"its load state cannot be read",
         listening,
         {"active"},
         std::nullopt,
         Reach::Reachable,
         10,
         {kStart, "WARNING GetSvcConfig failed.", End(10)}},
        {"xrdp.service masked",
         listening,
         {"inactive"},
         "masked",
         Reach::Reachable,
         11,
         {kStart, "WARNING Disable Service.", End(11)}},
        {"its active state cannot be read",
         listening,
         {std::nullopt},
         "loaded",
         Reach::Reachable,
         15,
         {kStart, kSuccess, "WARNING GetSvcValue failed.", End(15)}},
        {"reloading takes connections", listening, {"reloading"}, "loaded", Reach::Reachable, 0, {kStart, kSuccess}},
        {"no port: xrdp not installed, none in the store",
         [](LocalServerCheckTest&) {},
         {"active"},
         "loaded",
         Reach::Reachable,
         3,
         {kStart, kSuccess, End(3)}},
        {"no port: xrdp on a Unix socket only",
         [](LocalServerCheckTest& t) { t.XrdpPort("unix://./tmp/xrdp.socket"); },
         {"active"},
         "loaded",
         Reach::Reachable,
         3,
         {kStart, kSuccess, End(3)}},
        {"no port: a stored port beyond 65535",
         [](LocalServerCheckTest& t) {
             // Cut to 16 bits this value would be 3389 again, where something does listen, and the
             // check would give 0. Code 3 shows that the whole number is judged.
             t.SetDword(MachineRegistry::kRdpTcpKey, "PortNumber", 65536 + 3389);
             t.Listening(ListenRow("00000000", 3389));
         },
         {"active"},
         "loaded",
         Reach::Reachable,
         3,
         {kStart, kSuccess, End(3)}},
        {"the stored port over xrdp's own",
         [](LocalServerCheckTest& t) {
             t.XrdpPort("3389");
             t.SetDword(MachineRegistry::kRdpTcpKey, "PortNumber", 4489);
             // Only the stored port listens, and only on 127.0.0.1. Code 0 thus needs the stored
             // 4489 to win over the 3389 in xrdp.ini, and a loopback listener to count.
             t.Listening(ListenRow("0100007F", 4489));
         },
         {"active"},
         "loaded",
         Reach::Reachable,
         0,
         {kStart, kSuccess}},
        {"no systemd: the port alone decides",
         listening,
         {std::nullopt},
         std::nullopt,
         Reach::Absent,
         0,
         {kStart, kNoSystemd, kSuccess}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewMachine();
        c.machine(*this);
        Settings(true, 1);
        LocalServerCheck check = Check(std::make_shared<ScriptedUnitState>(c.active, c.load, c.reach));
        EXPECT_EQ(check.CheckLocalServer({}), c.code);
        EXPECT_EQ(Logged(), c.lines);
        if (c.code == 1 || c.code == 2) {
            EXPECT_EQ(m_units->ReachQuestions(), 0u) << "the service checks are not made";
        }
    }
}

TEST_F(LocalServerCheckTest, OffMeansNoLineNoQuestionAndSuccess)
{
    Settings(false, 180);
    // The deque's type is spelled out because make_shared cannot deduce it from a bare braced
    // list.
    LocalServerCheck check = Check(std::make_shared<ScriptedUnitState>(std::deque<std::optional<std::string>>{}));
    EXPECT_EQ(check.CheckLocalServer({}), 0);
    EXPECT_TRUE(m_log->Lines().empty());
    EXPECT_EQ(m_units->ReachQuestions(), 0u);
}

TEST_F(LocalServerCheckTest, SettingsAreTakenAsTheyStandAtEachCheckAndEachWait)
{
    XrdpPort("3389");
    Listening("");
    LocalServerCheck check =
        Check(std::make_shared<ScriptedUnitState>(std::deque<std::optional<std::string>>{"active"}));
    // The check was built while the setting was still on, so a value kept from its construction
    // would show up here as a run.
    Settings(false, 1);
    EXPECT_EQ(check.CheckLocalServer({}), 0);
    EXPECT_TRUE(m_log->Lines().empty());

    // Switched on again, the same check runs in full.
    Settings(true, 1);
    uint64_t start = m_clock->GetTickCount64();
    EXPECT_EQ(check.CheckLocalServer({}), 13);
    // Not 1000: a poll at exactly 1000 ms is still in time, so one more sleep of 10 ms follows
    // before the deadline counts as passed.
    EXPECT_EQ(m_clock->GetTickCount64() - start, 1010u);
    EXPECT_EQ(Logged(), (Lines{kStart, kSuccess, End(13)}));

    // CheckTime is taken as a wait begins: a change during the wait counts from the next one.
    Settings(true, 2);
    // Questions are numbered from 1 across all waits. The one-second run above asked 101 times, at
    // 0, 10, ... 1000 ms, so the next wait begins with question 102.
    const size_t firstQuestion = m_units->Asked().size() + 1;
    m_units->OnActiveState([firstQuestion](size_t question) {
        if (question == firstQuestion) {
            Settings(true, 5);
        }
    });
    // The hook sets 5 s during the first poll of this wait, which still ends after its own 2 s, at
    // 2010 ms. The wait after it takes the 5 s and ends at 5010 ms.
    start = m_clock->GetTickCount64();
    EXPECT_EQ(check.WaitLocalServerListening({}), 13);
    EXPECT_EQ(m_clock->GetTickCount64() - start, 2010u);
    m_units->OnActiveState({});
    start = m_clock->GetTickCount64();
    EXPECT_EQ(check.WaitLocalServerListening({}), 13);
    EXPECT_EQ(m_clock->GetTickCount64() - start, 5010u);
}

TEST_F(LocalServerCheckTest, WaitsForTheServiceThenThePort)
{
    XrdpPort("tcp6://:3389");
    Listening("");
    Settings(true, 60);
    const uint64_t start = m_clock->GetTickCount64();
    LocalServerCheck check = Check(std::make_shared<ScriptedUnitState>(
        std::deque<std::optional<std::string>>{"inactive", "activating", "activating", "active"}));
    // The port appears only at the tenth poll, after xrdp.service runs.
    m_units->OnActiveState([this](size_t question) {
        // The unit is asked before the table is read within one poll, so a port that appears
        // during question 10 is found by that same poll. Questions 5 to 9 already get "active" and
        // still must not end the wait.
        if (question == 10) {
            Listening("", ListenRow(std::string(32, '0'), 3389));
        }
    });
    EXPECT_EQ(check.CheckLocalServer({}), 0);
    EXPECT_EQ(m_units->Asked().size(), 10u);
    EXPECT_EQ(m_clock->GetTickCount64() - start, 90u) << "nine polls of 10 ms before the one that found it";
    EXPECT_EQ(Logged(), (Lines{kStart, kSuccess}));
}

TEST_F(LocalServerCheckTest, WaitsTheWholeCheckTimeForAPortThatNeverListens)
{
    const struct {
        const char* what;
        std::string ipv4Rows;
        std::deque<std::optional<std::string>> active;
    } cases[] = {
        {"nothing listens", "", {"active"}},
        {"another port listens", ListenRow("00000000", 3390), {"active"}},
        {"only on another address", ListenRow("0501A8C0", 3389), {"active"}},
        {"xrdp.service never runs", ListenRow("00000000", 3389), {"activating"}},
        {"xrdp.service stops", ListenRow("00000000", 3389), {"deactivating", "inactive"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XrdpPort("3389");
        Listening(c.ipv4Rows);
        Settings(true, 2);
        const uint64_t start = m_clock->GetTickCount64();
        LocalServerCheck check = Check(std::make_shared<ScriptedUnitState>(c.active));
        EXPECT_EQ(check.WaitLocalServerListening({}), 13);
        EXPECT_EQ(m_clock->GetTickCount64() - start, 2010u) << "polls at 0, 10, ... 2000 ms; the last wait passes it";
        // 2000 ms in steps of 10 make 200 sleeps, and the poll at 0 ms is the one more.
        EXPECT_EQ(m_units->Asked().size(), 201u);
    }
}

// A negative time ends before the first poll, while zero still allows one. A port found by that
// poll counts if the clock has not moved; one millisecond later it is found too late, which is 14
// and not the 13 of never found. The largest value needs 64-bit milliseconds, 2147483647000, or
// the deadline would overflow into the past.
TEST_F(LocalServerCheckTest, TheDeadlineAtItsEdges)
{
    XrdpPort("3389");
    const struct {
        const char* what;
        int32_t checkTime;
        bool listening;
        uint64_t clockMovesAtFirstPoll;
        int32_t code;
        size_t polls;
    } cases[] = {
        {"negative: no status query", -1, true, 0, 13, 0},
        {"the most negative", INT32_MIN, true, 0, 13, 0},
        {"zero, found before the clock moved", 0, true, 0, 0, 1},
        {"zero, found after the clock moved", 0, true, 1, 14, 1},
        {"zero, not found", 0, false, 0, 13, 1},
        {"the largest, found", INT32_MAX, true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Listening(c.listening ? ListenRow("00000000", 3389) : "");
        Settings(true, c.checkTime);
        LocalServerCheck check =
            Check(std::make_shared<ScriptedUnitState>(std::deque<std::optional<std::string>>{"active"}));
        // The hook refers to this round's c, so it must not run after the round. The next Check()
        // replaces the units that hold it.
        m_units->OnActiveState([&](size_t) { m_clock->Sleep(std::chrono::milliseconds(c.clockMovesAtFirstPoll)); });
        EXPECT_EQ(check.WaitLocalServerListening({}), c.code);
        EXPECT_EQ(m_units->Asked().size(), c.polls);
    }
}

TEST_F(LocalServerCheckTest, NoSystemdIsSaidOnceAndThePortStillCounts)
{
    XrdpPort("3389");
    Listening("");
    Settings(true, 1);
    LocalServerCheck check = Check(std::make_shared<ScriptedUnitState>(
        std::deque<std::optional<std::string>>{std::nullopt}, std::nullopt, Reach::Absent));
    EXPECT_EQ(check.CheckLocalServer({}), 13);
    EXPECT_EQ(Logged(), (Lines{kStart, kNoSystemd, kSuccess, End(13)}));
    // With systemd absent neither the load state nor the running state is asked for, so the
    // unreadable values in the script lead to neither code 10 nor 15.
    EXPECT_EQ(m_units->LoadQuestions(), 0u);
    EXPECT_TRUE(m_units->Asked().empty());
}

TEST_F(LocalServerCheckTest, AStopEndsTheWaitAtOnce)
{
    XrdpPort("3389");
    Listening("");
    // CheckTime's whole 180 s on the real clock: only the stop can end this wait soon.
    LocalServerCheck check({std::make_shared<ScriptedUnitState>(std::deque<std::optional<std::string>>{"active"}),
                            std::make_shared<QLPLATFORM::TcpListenTable>(m_tree->Roots().proc),
                            std::make_shared<QLAGENT::LoginClock>(), &QLAGENT::ReadLocalServerCheck});
    std::promise<int32_t> result;
    std::future<int32_t> done = result.get_future();
    // Declared after everything its thread uses, so it is destroyed first: its destructor asks for
    // the stop and joins before the promise and the check go away.
    std::jthread waiter([&](std::stop_token stop) { result.set_value(check.CheckLocalServer(std::move(stop))); });
    EXPECT_TRUE(QLTEST::Eventually([this] { return Logged().size() == 2; })) << "the wait has begun";
    waiter.request_stop();
    EXPECT_TRUE(
        QLTEST::Eventually([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // A stopped wait gives 3, as a missing port does, and not the 13 of a wait that ran out. The
    // End line is still logged.
    EXPECT_EQ(done.get(), 3) << "the port was not seen listening";
    EXPECT_EQ(Logged(), (Lines{kStart, kSuccess, End(3)}));
}

} // namespace
