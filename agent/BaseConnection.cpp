#include "agent/BaseConnection.h"

#include <exception>
#include <variant>

#include "win-common/error/Exception.h"
#include "win-common/grpc/GRPCError.h"
#include "win-common/grpc/IGRPCRequestBaseConnectionAgent.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/net/UrlEncode.h"
#include "win-common/pipe/ConnectionStatus.h"
#include "win-common/settings/AesGcm.h"
#include "win-common/system/SystemFacts.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENT {

using QLCOMMON::ConnectionStatus;
using QLCOMMON::Exception;
using QLCOMMON::LOG_ANNOYING;
using QLCOMMON::LOG_DEBUG;
using QLCOMMON::LOG_WARNING;
using QLCOMMON::Logger;
using QLCOMMON::LogRecord;

namespace {

// The new password: salt, IV and tag sizes and the key derivation's rounds.
constexpr QLCOMMON::AesGcm kPasswordCipher{32, 12, 16, 40000};

constexpr char kCookiePrefix[] = "AWSALB=";

void Debug(const std::string& text)
{
    Logger::WriteDebug(LOG_DEBUG, QLCOMMON::StringUtils::StringToWstring(text));
}

} // namespace

BaseConnection::BaseConnection(ILoginMessages* login, IConnectionStatus* status, QLCOMMON::GRPCRequestFactory* factory,
                               IRemoteConnectionStarter* remote, CertificateCheck check, Settings settings)
    : BaseConnectionCommon(std::move(check), std::move(settings.common)), m_login(login), m_status(status),
      m_factory(factory), m_remote(remote), m_names(std::move(settings.names)), m_account(std::move(settings.account))
{
}

BaseConnection::~BaseConnection()
{
    Stop();
}

void BaseConnection::ReceivePacket()
{
    auto request = std::dynamic_pointer_cast<QLCOMMON::IGRPCRequestBaseConnectionAgent>(m_request);
    if (!request) {
        return;
    }
    QLCOMMON::BaseConnectionRequest record;
    request->Read(&record);
    if (auto* start = std::get_if<QLCOMMON::StartRemoteRequest>(&record)) {
        RequestStartRemote(*start);
    } else {
        OnPasswordSync(std::get<QLCOMMON::PasswordSyncRequest>(record));
    }
}

void BaseConnection::RequestStartRemote(QLCOMMON::StartRemoteRequest& request)
{
    // The gateway sends the bitrate unsigned; the relay paces with it signed.
    const auto maxBitrate = static_cast<int32_t>(request.max_bitrate);
    Logger::WriteDebug(LOG_ANNOYING, QLCOMMON::StringUtils::StringToWstring(
                                         "request start remote:port = " + std::to_string(request.dst_port) +
                                         ", sticky-session = " + request.sticky_session +
                                         ", remote connection session id = " + request.remote_connection_session_id +
                                         ", max bitrate = " + std::to_string(maxBitrate)));
    if (request.dst_port < 0 || request.dst_port > 65535) {
        Debug("request start remote error: port = " + std::to_string(request.dst_port));
        throw Exception(QLCOMMON::RC_000_005, "", 0);
    }
    if (request.sticky_session.compare(0, sizeof kCookiePrefix - 1, kCookiePrefix) != 0) {
        Debug("request start remote error: sticky-session = " + request.sticky_session);
        throw Exception(QLCOMMON::RC_012_001, "", 0);
    }
    if (request.remote_connection_session_id.empty()) {
        Debug("request start remote error: remote connection session id empty");
        throw Exception(QLCOMMON::RC_000_005, "", 0);
    }
    if (maxBitrate < 0) {
        Debug("request start remote error: max_bitrate negative value");
    }
    try {
        if (m_remote == nullptr) {
            throw std::runtime_error("no remote connection set");
        }
        m_remote->StartRemoteConnection(request);
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING,
                            LogRecord(e.what()).AddFunction("QLAGENT::BaseConnection::RequestStartRemote"));
    }
}

void BaseConnection::OnPasswordSync(QLCOMMON::PasswordSyncRequest& request)
{
    std::string password;
    if (!m_account || !m_account->Exists() ||
        !kPasswordCipher.Decrypt(request.new_password, m_account->Password(), &password)) {
        QLCOMMON::Log(LOG_WARNING, LogRecord("failed to decrypt password.")
                                       .SetMessageId(QLCOMMON::LOGID_AGENT_012_002)
                                       .Add("thread", LogRecord::ThreadId::Current()));
        return;
    }
    m_account->SetPassword(password);
    const bool saved = m_account->Save();
    if (m_status != nullptr) {
        m_status->NotifySettingsChanged();
        m_status->PostPasswordInfo(0, 0);
    }
    if (!saved) {
        // The new password holds for this run only: the next start would log in
        // with the stale one from the file and fail, so the user is told now.
        QLCOMMON::ErrorMessage::Report(LogRecord().SetMessageId(QLCOMMON::RC_000_012).Add("item", "Pass"),
                                       std::wstring(), 0, 0, true);
        if (m_status != nullptr) {
            std::wstring text;
            const int number = QLCOMMON::ErrorMessage::GetText(&text, QLCOMMON::RC_000_012, 0, nullptr);
            m_status->PostErrorKeepingState(number * 10 + 1, text);
        }
    }
}

std::shared_ptr<QLCOMMON::IGRPCRequestBaseConnection>
BaseConnection::CreateRequest(const std::string& gatewayUri, const std::string& token, const QLCOMMON::ProxyInfo& proxy,
                              const std::string& baseConnectionId, const std::string& accountName)
{
    const Names names = m_names ? m_names() : Names();
    std::string name = names.name;
    const std::string& group = names.group;
    if (name.empty()) {
        name = QLCOMMON::StringUtils::WstringToString(QLCOMMON::GetHostName());
    }
    Logger::WriteDebug(LOG_DEBUG, LogRecord("create request base connection begin.").AddCaller(this));
    if (m_factory == nullptr) {
        throw Exception(QLCOMMON::RC_017_001, "", 0);
    }
    auto request = m_factory->CreateBaseConnectionAgent(
        gatewayUri, proxy, token, baseConnectionId, QLCOMMON::UrlEncode(name), QLCOMMON::UrlEncode(group), accountName);
    Logger::WriteDebug(LOG_DEBUG, LogRecord("create request base connection end.").AddCaller(this));
    return request;
}

void BaseConnection::HandleError(const char* code, int32_t value)
{
    Logger::WriteDebug(
        LOG_DEBUG,
        LogRecord("handle from ql-gateway error").Add("message_id", code != nullptr ? code : "").Add("code", value));
    if (m_login == nullptr || m_status == nullptr) {
        return;
    }
    const bool wasLoggedIn = m_login->IsLoggedIn();
    m_login->SendMsg(ILoginMessages::MSG_LOGOUT);
    std::wstring text;
    const int number = QLCOMMON::ErrorMessage::GetText(&text, code, value, nullptr);
    if (number == QLCOMMON::TEXTID_CONNECTION_BROKEN) {
        const wchar_t* broken = QLCOMMON::GetMessageString(QLCOMMON::TEXTID_CONNECTION_BROKEN);
        text = broken != nullptr ? broken : L"";
    }
    m_status->PostError(ConnectionStatus::Connecting, number * 10 + 1, text);
    if (code == nullptr) {
        if (wasLoggedIn) {
            m_status->PostKeepingError(ConnectionStatus::FailedWithoutCode);
        }
        return;
    }
    if (code == QLCOMMON::RC_000_003 && value == QLCOMMON::GRPCError::kCancelled) {
        // The gateway ended the stream on purpose (another agent took over the account).
        return;
    }
    m_login->SendMsg(ILoginMessages::MSG_START_LOGIN_RETRY_AFTER_WAIT);
}

void BaseConnection::HandleError(const QLCOMMON::QLException& e)
{
    Logger::WriteDebug(
        LOG_DEBUG, LogRecord("handle from ql-gateway error").Add(L"message_id", e.GetText()).Add("code", e.GetId()));
    if (m_login == nullptr || m_status == nullptr) {
        return;
    }
    m_login->SendMsg(ILoginMessages::MSG_LOGOUT);
    m_status->PostError(ConnectionStatus::Connecting, e.GetId() * 10 + 1, e.GetText());
    m_login->SendMsg(ILoginMessages::MSG_START_LOGIN_RETRY_AFTER_WAIT);
}

void BaseConnection::OnConnected()
{
    if (m_status != nullptr) {
        m_status->PostCleared(ConnectionStatus::Connected);
    }
}

} // namespace QLAGENT
