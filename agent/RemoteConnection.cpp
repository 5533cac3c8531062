/*
 * Relays one remote session between the gateway and a TCP server on a local port. Start checks the
 * login and the gateway, opens the request and the local socket, starts the rtt part and the data
 * pipeline, and then waits for the gateway to connect. It holds m_lock all that time, as Stop does
 * during the teardown, so Abort works without the lock to cut a waiting start short. When the
 * pipeline ends, then_func hands the connection to its set for removal. Failures inside the start
 * come back to Start as exceptions or as false.
 */
#include "agent/RemoteConnection.h"

#include <exception>

#include "agent/ProxySetting.h"
#include "agent/RemoteConnectionSet.h"
#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/PreCheckFailure.h"
#include "win-common/messages/ProxyStatusText.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/messages/WriteInfoLine.h"
#include "win-common/pipe/ConnectionStatus.h"
#include "win-common/system/SystemFacts.h"
#include "win-common/text/WinFormat.h"
#include "win-common/tls/SslCertChecker.h"

namespace QLAGENT {

using QLCOMMON::Exception;
using QLCOMMON::LOG_ANNOYING;
using QLCOMMON::LOG_DEBUG;
using QLCOMMON::LOG_ERROR;
using QLCOMMON::Logger;
using QLCOMMON::LogRecord;
using QLCOMMON::QLException;

namespace {

// StrRes texts of the start and the stop.
constexpr int kStartedText = 18;
constexpr int kStoppedText = 19;

using Check = QLCOMMON::SslCertChecker;
using QLCOMMON::PreCheckFailure;

void Step(const wchar_t* line)
{
    Logger::Write(LOG_ANNOYING, line);
}

// Reports a failure with a reference code to the log, the event log and the user.
void Report(LogRecord record, const char* code, int32_t sub)
{
    record.SetMessageId(code);
    QLCOMMON::ErrorMessage::Report(record, std::wstring(), sub, 0, true);
}

std::wstring Text(int id)
{
    // An id without a text gives an empty string, since a std::wstring must not be built from a
    // null pointer.
    const wchar_t* text = QLCOMMON::GetMessageString(id);
    return text != nullptr ? text : L"";
}

} // namespace

RemoteConnection::RemoteConnection(RemoteConnectionSet& set)
    : m_data_pipeline(set.RelaySettings()), m_qos_mgr(set.Pacing()), m_set(set)
{
}

// Ends whatever still runs, also after a failed start. When Stop has run before, the status is not
// posted again, because the first call took m_relaying back.
RemoteConnection::~RemoteConnection()
{
    Stop();
}

bool RemoteConnection::Start(const std::string& stickySession, const std::string& remoteConnectionSessionId,
                             int32_t port, int32_t maxBitrate)
{
    std::lock_guard guard(m_lock);
    try {
        return StartSteps(stickySession, remoteConnectionSessionId, port, maxBitrate);
    } catch (const Exception& e) {
        LogRecord record;
        int32_t sub = 0;
        // Each code carries its detail in another place. A socket that cannot be opened logs its
        // error as resultcode, and a refused connection to port 5900 logs that port; both keep sub
        // at 0. For codes not named here the value itself becomes sub.
        if (e.IsCode(QLCOMMON::RC_021_001)) {
            record.Add("resultcode", e.GetValue());
        } else if (e.IsCode(QLCOMMON::RC_021_002)) {
            record.Add("port", port);
        } else if (e.IsCode(QLCOMMON::RC_000_001)) {
            record.Add("object_name", e.GetMessage());
        } else {
            sub = e.GetValue();
        }
        Report(record, e.GetCode(), sub);
    } catch (const QLException& e) {
        QLCOMMON::Log(
            LOG_DEBUG,
            LogRecord("Remote Connection Failed.").Add("ref_code", e.GetId()).Add(L"msg", e.GetText()).AddCaller(this));
        // The text was made for the user by whoever threw, so it is shown as it is. Other
        // exceptions, caught below, only reach the log.
        QLCOMMON::ErrorMessage::Notify(e.GetText(), e.GetId());
    } catch (const std::exception& e) {
        Logger::WriteRecord(QLCOMMON::LOG_WARNING, LogRecord(e.what()).AddFunction("QLAGENT::RemoteConnection::Start"));
    }
    return false;
}

bool RemoteConnection::StartSteps(const std::string& stickySession, const std::string& remoteConnectionSessionId,
                                  int32_t port, int32_t maxBitrate)
{
    ILoginSession* login = m_set.Login();
    QLCOMMON::GRPCRequestFactory* factory = m_set.Factory();
    // The start was registered before this test, so a logout either came
    // before it (and the start ends here) or comes after it (and cuts the
    // start short): a request read while a logout stops the base connection
    // never leaves a relay running past the logout.
    if (login == nullptr || factory == nullptr || m_aborted || !login->IsLoggedIn()) {
        return false;
    }
    const std::string gatewayUri = login->GetGatewayUri();
    const QLCOMMON::ProxyInfo proxy = ProxySetting(m_set.Proxy()).GetProxyInfo(gatewayUri);
    QLCOMMON::AgentAppInfo app;
    const Identity identity = m_set.AccountAndApp();
    const std::string& accountName = identity.accountName;
    app.app_edition = identity.appEdition;
    app.app_version = identity.appVersion;
    app.app_type = identity.appType;
    QLCOMMON::GetOSInfo(app.os_type, app.os_version);

    // A static value shared by all connections: the latest start sets it for the others too.
    QLCOMMON::QosMgr::s_currentMaxBitrate = maxBitrate;

    const QLCOMMON::UrlInfo gateway(gatewayUri, -1);
    // Comes before the request is made, so a refusal here leaves nothing to take down.
    if (!CheckGateway(gatewayUri, gateway, proxy)) {
        return false;
    }

    QLCOMMON::RemoteSessionInfo session{login->GetBaseConnectionId(), remoteConnectionSessionId, stickySession,
                                        accountName};
    auto request = factory->CreateRemoteConnectionAgent(proxy, stickySession, session.base_connection_session_id,
                                                        remoteConnectionSessionId, accountName);
    request->Start();
    // Throws when the local server cannot be reached. That happens before the rtt part and the
    // pipeline start, so neither runs without a local end.
    ConnectLocalServer(port);

    // The base connection's id may have changed while the steps above ran, so it is read again
    // right before each of the two rtt calls.
    session.base_connection_session_id = login->GetBaseConnectionId();
    m_rtt_mgr.StartResponse(request, session, factory, app, &m_qos_mgr);
    session.base_connection_session_id = login->GetBaseConnectionId();
    m_rtt_mgr.StartReceive(request, session, factory);

    try {
        // The pipeline is a member of this object, so a strong pointer in its callback would keep
        // the object alive through itself. The weak one is locked for the call, which keeps the
        // connection alive inside then_func. It works only when a shared_ptr owns this object;
        // otherwise the lock fails and then_func is not called.
        m_data_pipeline.Start(request, &m_tcp_socket, &m_qos_mgr,
                              [weak = weak_from_this()](QLCOMMON::DataPipeLineCommon::Result result) {
                                  if (auto self = weak.lock()) {
                                      self->then_func(result, self);
                                  }
                              });
    } catch (const QLException& e) {
        QLCOMMON::Log(LOG_DEBUG, LogRecord("Starting pipeline thrown exception.")
                                     .Add("ref_code", e.GetId())
                                     .Add(L"msg", e.GetText())
                                     .AddCaller(this));
        // The user gets no notice on this way out. The rtt part is already running and is ended by
        // Stop, at the latest from the destructor.
        return false;
    }
    // Set before the wait, so it stays true when the gateway is late and the start is reported as
    // failed.
    m_relay_started = true;
    // Gives up this function's hold on the request before the wait, which may be long.
    request.reset();
    // A RemoveAll that came meanwhile stops the relay; the wait then ends at once.
    if (m_aborted) {
        return false;
    }
    if (m_data_pipeline.WaitGatewayConnect(nullptr)) {
        // Marks that this connection posted the relaying status, so that Stop knows it has one to
        // take back. On the other ways out it stays false.
        m_relaying = true;
        m_set.Status(
            [](IConnectionStatus& status) { status.PostCleared(QLCOMMON::ConnectionStatus::RemoteConnected); });
        QLCOMMON::WriteInfoLine(kStartedText);
        return true;
    }
    // The wait also ends without a connection when Abort stops the pipeline. This test comes
    // before the timeout report, so that a logout is not shown to the user as a silent gateway.
    if (m_aborted) {
        // Not a gateway that kept silent: a logout ends the connection.
        QLCOMMON::Log(LOG_DEBUG, LogRecord("Remote connection start cut short by a logout.").AddCaller(this));
        return false;
    }
    // Reported as a failed start, but the relay goes on: a viewer whose first
    // bytes come late, or a server that speaks first, still gets its session.
    QLCOMMON::Log(LOG_ERROR, LogRecord("Disconnected ql-gateway. (GRPCCODE::DEADLINE_EXCEEDED)")
                                 .SetMessageId(QLCOMMON::LOGID_AGENT_000_003)
                                 .Add("serverUri", gateway.GetHost())
                                 .Add("serverPort", gateway.GetPort())
                                 .Add("proxyUri", proxy.GetHost())
                                 .Add("proxyPort", proxy.GetPort())
                                 .AddCaller(this));
    // Caught in Start, which shows the text and returns false. Nothing is stopped here.
    throw QLException(QLCOMMON::TEXTID_GATEWAY_TIMED_OUT, Text(QLCOMMON::TEXTID_GATEWAY_TIMED_OUT));
}

// Returns true when the start may go on. A false means the failure was already reported here or
// settled by the login session, while a QLException carries a text that Start still has to show.
bool RemoteConnection::CheckGateway(const std::string& gatewayUri, const QLCOMMON::UrlInfo& gateway,
                                    const QLCOMMON::ProxyInfo& proxy)
{
    std::wstring message;
    // A gateway without https has no certificate to check and counts as passed.
    const int32_t result = gateway.IsHttps() ? m_set.Login()->CheckSslCert(proxy, gateway, &message) : Check::kPassed;
    // Logs a failure with the server's address, the proxy's or both. A name that cannot be
    // resolved gets only the host at fault, while a timeout gets both, since either may be the
    // silent one.
    const auto located = [&](const char* line, const char* logId, bool server, bool viaProxy) {
        LogRecord record(line);
        record.SetMessageId(logId);
        if (server) {
            record.Add("serverUri", gateway.GetHost()).Add("serverPort", gateway.GetPort());
        }
        if (viaProxy) {
            record.Add("proxyUri", proxy.GetHost()).Add("proxyPort", proxy.GetPort());
        }
        QLCOMMON::Log(LOG_ERROR, record.AddCaller(this));
    };
    const PreCheckFailure failure = PreCheckFailure::Of(result, message);
    switch (failure.kind) {
    case PreCheckFailure::Kind::None:
        return true;
    case PreCheckFailure::Kind::ServerUnreachable:
        Report(LogRecord(), QLCOMMON::RC_000_003, QLCOMMON::GRPCError::kUnavailable);
        return false;
    case PreCheckFailure::Kind::ProxyStatus:
        QLCOMMON::Log(LOG_ERROR, LogRecord("HTTP Response Error.")
                                     .SetMessageId(QLCOMMON::LOGID_AGENT_016_004)
                                     .Add("serverErrorCode", failure.proxyStatus)
                                     .AddCaller(this));
        throw QLCOMMON::ProxyStatusText::Failure(proxy, failure.proxyStatus);
    case PreCheckFailure::Kind::ProxyUnreachable:
        Report(LogRecord(), QLCOMMON::RC_019_016_004, 1);
        return false;
    case PreCheckFailure::Kind::ServerUnresolved:
        located("Host Name Resolve Failed.", QLCOMMON::LOGID_AGENT_016_004, true, false);
        throw QLException(QLCOMMON::TEXTID_SERVER_UNRESOLVED,
                          QLCOMMON::WinFormat::Format(Text(QLCOMMON::TEXTID_SERVER_UNRESOLVED), gateway.GetHost()));
    case PreCheckFailure::Kind::ProxyUnresolved:
        located("Proxy Name Resolve Failed.", QLCOMMON::LOGID_AGENT_016_004, false, true);
        throw QLException(QLCOMMON::TEXTID_PROXY_UNRESOLVED,
                          QLCOMMON::WinFormat::Format(Text(QLCOMMON::TEXTID_PROXY_UNRESOLVED), proxy.GetHost()));
    case PreCheckFailure::Kind::TimedOut:
        located("Remote Connection Timed out.", QLCOMMON::LOGID_AGENT_013_001, true, true);
        throw QLException(QLCOMMON::TEXTID_GATEWAY_TIMED_OUT, Text(QLCOMMON::TEXTID_GATEWAY_TIMED_OUT));
    case PreCheckFailure::Kind::ProxyLogin:
        // 407 is the HTTP status for a proxy that demands authentication.
        Report(LogRecord(), QLCOMMON::RC_006_011_001, 407);
        return false;
    // The one kind that is not settled inside the switch, because the user may be allowed to
    // accept the certificate.
    case PreCheckFailure::Kind::Certificate:
        break;
    }
    if (!m_set.AsksOnCertificateError()) {
        Report(LogRecord().Add("server address", gatewayUri), QLCOMMON::RC_000_002, result);
        return false;
    }
    // The login session's answer decides: true lets the start go on in spite of the certificate
    // error.
    return m_set.Login()->OnSslCertError(result, message);
}

void RemoteConnection::ConnectLocalServer(int32_t port)
{
    // A socket left from an earlier start is closed first, so that Open begins with a free one.
    if (m_tcp_socket.IsValid()) {
        m_tcp_socket.Close();
    }
    if (!m_tcp_socket.Open()) {
        // The socket's error travels as the exception's value, and Start logs it as resultcode.
        throw Exception(QLCOMMON::RC_021_001, "", m_tcp_socket.GetLastError());
    }
    if (!m_tcp_socket.Connect(port)) {
        throw Exception(QLCOMMON::RC_021_002, "", m_tcp_socket.GetLastError());
    }
    Logger::Write(LOG_ANNOYING, L"connect to local server " + std::to_wstring(port));
}

// Called through the pipeline's callback when the relay ends. m_ended is set before the removal,
// so the set finds it true. self is moved into the set's call, which then holds the reference that
// keeps this object alive.
void RemoteConnection::then_func(QLCOMMON::DataPipeLineCommon::Result result, std::shared_ptr<RemoteConnection> self)
{
    QLCOMMON::Log(LOG_DEBUG, LogRecord("then_func()").Add("result", result.code).AddCaller(this));
    m_ended = true;
    m_set.RemoveRemoteConn(std::move(self));
}

void RemoteConnection::JoinPipelines()
{
    QLCOMMON::Log(LOG_DEBUG, LogRecord("RemoteConnection::JoinPipelines()").AddCaller(this));
    m_data_pipeline.JoinSupervisor();
}

// Must not take m_lock: a Start that waits for the gateway holds it, and the abort would wait for
// the very thing it is to end. The flag goes up before the stop request, so a start woken by that
// request finds it set. An abort that comes before the pipeline runs is caught by the test in
// front of the wait.
void RemoteConnection::Abort()
{
    m_aborted = true;
    m_data_pipeline.SetStopRequested(true);
}

void RemoteConnection::Stop()
{
    // Logged before the lock is taken, so the trace also shows a Stop that is waiting for a
    // running Start.
    Step(L"stop remote connection begin");
    QLCOMMON::WriteInfoLine(kStoppedText);
    std::lock_guard guard(m_lock);
    Step(L"stop remote connection -> stop rtt begin");
    // The order follows who uses what. The rtt part and the pipeline were given the qos manager,
    // and the pipeline the socket as well, so both are stopped before the socket is closed and the
    // qos output ends.
    m_rtt_mgr.Stop();
    Step(L"stop remote connection -> stop rtt end");
    Step(L"stop remote connection -> stop datapipeline begin");
    m_data_pipeline.Stop();
    Step(L"stop remote connection -> stop datapipeline end");
    Step(L"stop remote connection -> stop tcpmgr begin");
    m_tcp_socket.Close();
    Step(L"disconnect local server");
    Step(L"stop remote connection -> stop tcpmgr end");
    Step(L"stop qos output log -> stop qosmgr begin");
    m_qos_mgr.StopOutputLog();
    Step(L"stop qos output log -> stop qosmgr end");
    // Only a connection that brought state 3 takes it back, once.
    if (m_relaying.exchange(false) && m_set.IsRunning() && m_set.Login() != nullptr && m_set.Login()->IsLoggedIn() &&
        m_set.Count() == 0) {
        // Posted only when the last relay goes while the login still holds. With two relays, the
        // first to stop finds a count of 1 and posts nothing; the second finds 0 and posts
        // Connected. The exchange comes first in the condition, so the mark is used up even when a
        // later test fails.
        m_set.Status([](IConnectionStatus& status) { status.PostCleared(QLCOMMON::ConnectionStatus::Connected); });
    }
    Step(L"stop remote connection end");
}

} // namespace QLAGENT
