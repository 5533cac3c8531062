#include "win-common/relay/RTTMgr.h"

#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto/quillora.pb.h"
#include "tests/grpc/GatewayFixture.h"
#include "tests/relay/FakeClockQos.h"
#include "tests/support/HostTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LogHookRecorder.h"

namespace {

using QLCOMMON::AgentAppInfo;
using QLCOMMON::RemoteSessionInfo;
using QLCOMMON::RTTMgr;

uint64_t BootMs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

ql::RTTMeasure Ping(const std::string& sequenceId)
{
    ql::RTTMeasure ping;
    ping.set_sequenceid(sequenceId);
    return ping;
}

ql::RTTStatus Status(const std::string& text)
{
    ql::RTTStatus status;
    status.set_status(text);
    status.mutable_gatewaystatus()->set_remoteconnections(3);
    status.mutable_clientstatus()->set_uptime(77);
    return status;
}

// A machine described by fixture /proc files, a loopback gateway with a
// started relay stream, and the responder between them.
class RTTMgrTest : public GatewayFixture {
protected:
    RTTMgrTest()
    {
        m_tree.Write("proc/stat", "cpu 100 0 0 900\n");
        m_tree.Write("proc/meminfo", "MemTotal: 8000 kB\nMemAvailable: 2000 kB\n");
        m_tree.Write("proc/net/wireless", "head\nhead\n wlan0: 0000   49.  -61.  -256  0 0 0 0 0 0\n");
    }

    static AgentAppInfo App() { return {"standard", "1.0.0.0", "desktop", "Linux", "Debian 12"}; }

    // Both sides started on the relay stream: the gateway's sides of the RTT
    // call and of the status call.
    std::pair<std::shared_ptr<QLTEST::GatewayCall>, std::shared_ptr<QLTEST::GatewayCall>>
    StartBoth(const std::shared_ptr<QLCOMMON::IGRPCRequestRemoteConnection>& remote)
    {
        m_rtt.StartResponse(remote, Session(), &m_factory, App(), &m_qos);
        m_rtt.StartReceive(remote, Session(), &m_factory);
        return {m_gateway.WaitForCall(QLTEST::LoopbackGateway::kRTT),
                m_gateway.WaitForCall(QLTEST::LoopbackGateway::kCommunicationStatus)};
    }

    QLTEST::LogHookRecorder m_lines;
    QLTEST::LogCapture m_log{QLCOMMON::LOG_WARNING};
    QLTEST::HostTree m_tree;
    QLTEST::FakeClockQos m_qos;
    RTTMgr m_rtt{std::make_shared<const QLPLATFORM::SystemLoad>(m_tree.Roots().proc)};
};

TEST_F(RTTMgrTest, PingsAreAnsweredWithTheMachinesState)
{
    auto remote = StartRemote();
    m_rtt.StartResponse(remote, Session(), &m_factory, App(), &m_qos);
    auto call = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kRTT);
    ASSERT_NE(call, nullptr);

    // 1000000 bytes relayed in the second since the start.
    m_qos.AddAverageSize(1000000);
    m_qos.seconds += 1;

    const uint64_t before = BootMs();
    ql::ClientStatus first;
    ql::ClientStatus sampled;
    // Pinged until the sampler (it reads every 10 ms) has seen the counters
    // move, by 75 busy ticks of every 100 however many steps it sees at once.
    for (std::size_t i = 0; i < 500 && sampled.cpu() != 75.0f; ++i) {
        m_tree.Write("proc/stat",
                     "cpu " + std::to_string(175 + 75 * i) + " 0 0 " + std::to_string(925 + 25 * i) + "\n");
        call->Send(Ping("seq-" + std::to_string(i)));
        ASSERT_TRUE(call->WaitForMessages(i + 1));
        const auto answer = call->Message<ql::RTTMeasure>(i);
        EXPECT_EQ(answer.sequenceid(), "seq-" + std::to_string(i));
        (i == 0 ? first : sampled) = answer.clientstatus();
    }
    EXPECT_FLOAT_EQ(sampled.cpu(), 75.0f);
    EXPECT_FLOAT_EQ(first.memory(), 75.0f);
    EXPECT_FLOAT_EQ(first.signalstrength(), 70.0f);
    EXPECT_GE(first.uptime(), before);
    EXPECT_LE(first.uptime(), BootMs());
    // The average covers the time since the previous answer: later answers of
    // the same second have nothing left.
    EXPECT_EQ(first.avgbitratekbps(), 8000u);
    EXPECT_EQ(sampled.avgbitratekbps(), 0u);
}

TEST_F(RTTMgrTest, MissingParameterStartsNothing)
{
    auto remote = StartRemote();
    struct Case {
        const char* name;
        std::function<void(RemoteSessionInfo&, AgentAppInfo&)> clear;
    };
    const Case cases[] = {
        {"sticky_session", [](RemoteSessionInfo& s, AgentAppInfo&) { s.sticky_session.clear(); }},
        {"base_connection_session_id",
         [](RemoteSessionInfo& s, AgentAppInfo&) { s.base_connection_session_id.clear(); }},
        {"remote_connection_session_id",
         [](RemoteSessionInfo& s, AgentAppInfo&) { s.remote_connection_session_id.clear(); }},
        {"account_name", [](RemoteSessionInfo& s, AgentAppInfo&) { s.account_name.clear(); }},
        {"app_edition", [](RemoteSessionInfo&, AgentAppInfo& a) { a.app_edition.clear(); }},
        {"app_version", [](RemoteSessionInfo&, AgentAppInfo& a) { a.app_version.clear(); }},
        {"app_type", [](RemoteSessionInfo&, AgentAppInfo& a) { a.app_type.clear(); }},
        {"os_type", [](RemoteSessionInfo&, AgentAppInfo& a) { a.os_type.clear(); }},
        {"os_version", [](RemoteSessionInfo&, AgentAppInfo& a) { a.os_version.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteSessionInfo session = Session();
        AgentAppInfo app = App();
        c.clear(session, app);
        RTTMgr responder;
        responder.StartResponse(remote, session, &m_factory, app, &m_qos);
        const std::string text = std::string("because \"") + c.name + "\" parameter is null";
        EXPECT_EQ(m_log.LinesWith({"Unable to process RTT response to ql-gateway " + text}).size(), 1u);
    }
    // The first missing one is named: the factory before everything else.
    RTTMgr responder;
    responder.StartResponse(nullptr, RemoteSessionInfo(), nullptr, AgentAppInfo(), nullptr);
    responder.StartReceive(nullptr, Session(), &m_factory);
    responder.StartReceive(remote, Session(), &m_factory); // the app values do not matter here
    responder.Stop();
    EXPECT_EQ(m_log.LinesWith({"RTT response to ql-gateway because \"grpc_client\" parameter is null"}).size(), 1u);
    EXPECT_EQ(m_log.LinesWith({"RTT receive from ql-gateway because \"remote_connection_request\" parameter"}).size(),
              1u);
    for (const auto& made : m_gateway.Calls()) {
        EXPECT_NE(made->Method(), QLTEST::LoopbackGateway::kRTT);
    }
}

TEST_F(RTTMgrTest, StatusReportsAreLoggedByClientTypeAndBadNumbersReadAsZero)
{
    auto remote = StartRemote();
    m_rtt.StartReceive(remote, Session(), &m_factory);
    auto call = m_gateway.WaitForCall(QLTEST::LoopbackGateway::kCommunicationStatus);
    ASSERT_NE(call, nullptr);
    const struct {
        const char* text;
        const wchar_t* clientLine; // null: the gateway line only
        const wchar_t* rtt;
    } reports[] = {
        {"clientType=ql-viewer,rttMsec=42", L"RTT ql-viewer status received.", L"rtt : 42"},
        {"rttMsec=17,clientType=ql-agent", L"RTT ql-agent status received.", L"rtt : 17"},
        {"clientType=ql-viewer-beta", L"RTT ql-viewer status received.", L"rtt : 0"},
        {"rttMsec=5,clientType=browser", nullptr, nullptr},
        {"rttMsec=5", nullptr, nullptr},
        {"clientType=ql-agent,rttMsec=99999999999999999999999", L"RTT ql-agent status received.", L"rtt : 0"},
        {"clientType=ql-agent,rttMsec=-x", L"RTT ql-agent status received.", L"rtt : 0"},
        {"clientType=ql-viewer,rttMsec= +8,", L"RTT ql-viewer status received.", L"rtt : 8"},
    };
    for (const auto& report : reports) {
        call->Send(Status(report.text));
    }
    // Every report was read: the bad numbers did not end the reader.
    ASSERT_TRUE(m_lines.WaitFor({L"RTT gateway status received.", L"remoteConnections : 3"}, std::size(reports)));
    std::vector<std::wstring> expected;
    for (const auto& report : reports) {
        if (report.clientLine != nullptr) {
            expected.push_back(std::wstring(report.clientLine) + L" " + report.rtt);
        }
    }
    ASSERT_TRUE(m_lines.WaitFor({L"status received.", L"upTime : 77"}, expected.size()));
    std::vector<std::wstring> logged;
    for (const std::wstring& line : m_lines.LinesWith({L"status received.", L"upTime : 77"})) {
        const std::wstring kind = line.find(L"ql-viewer") != std::wstring::npos ? L"RTT ql-viewer status received."
                                                                                : L"RTT ql-agent status received.";
        const std::size_t rtt = line.find(L"rtt : ");
        ASSERT_NE(rtt, std::wstring::npos);
        logged.push_back(kind + L" " + line.substr(rtt, line.find(L'\t', rtt) - rtt));
    }
    EXPECT_EQ(logged, expected);
    m_rtt.Stop();
    EXPECT_TRUE(m_lines.LinesWith({L"Receive RTT data error."}).empty());
}

TEST_F(RTTMgrTest, StopCancelsBothCallsAndEndsEveryThread)
{
    auto remote = StartRemote();
    const auto [measure, status] = StartBoth(remote);
    ASSERT_NE(measure, nullptr);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(m_lines.WaitFor({L"Wait Receive RTT ping data..."}));

    m_rtt.Stop();
    EXPECT_TRUE(measure->WaitDone());
    EXPECT_TRUE(status->WaitDone());
    EXPECT_EQ(m_lines.LinesWith({L"Response RTT thread end."}).size(), 1u);
    EXPECT_EQ(m_lines.LinesWith({L"Receive RTT data thread end."}).size(), 1u);
    // A stop is quiet, and a second one harmless.
    EXPECT_TRUE(m_lines.LinesWith({L"RTT ping data error."}).empty());
    m_rtt.Stop();
}

TEST_F(RTTMgrTest, EndedCallsEndOnlyTheirOwnThreadsWithTheirErrors)
{
    auto remote = StartRemote();
    const auto [measure, status] = StartBoth(remote);
    ASSERT_NE(measure, nullptr);
    ASSERT_NE(status, nullptr);
    measure->Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
    status->Finish(grpc::Status(grpc::StatusCode::INTERNAL, "gone"));
    ASSERT_TRUE(m_lines.WaitFor({L"Response RTT thread end."}));
    ASSERT_TRUE(m_lines.WaitFor({L"Receive RTT data thread end."}));
    EXPECT_EQ(m_lines.LinesWith({L"Receive RTT ping data error.", L"ql-client-win-902-003", L"subcode : -95"}).size(),
              1u);
    EXPECT_EQ(m_lines.LinesWith({L"Receive RTT data error.", L"ql-client-win-902-001", L"subcode : -94"}).size(), 1u);
    // The relay stream is not touched.
    m_remoteCall->Send([] {
        ql::Chunk chunk;
        chunk.set_data("still relaying");
        return chunk;
    }());
    ASSERT_GT(remote->Read(), 0u);
}

} // namespace
