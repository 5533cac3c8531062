#include "agent/AppMgr.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "agent/BaseConnection.h"
#include "agent/LocalServerCheck.h"
#include "agent/ProxySetting.h"
#include "agent/QLClientUpdater.h"
#include "agent/RequestReceiver.h"
#include "agent/ServiceMgr.h"
#include "agent/SettingMgr.h"
#include "agent/SettingReaders.h"
#include "agent/StoreLoginSettings.h"
#include "generated/QLVersion.h"
#include "platform/ProcessEnvironment.h"
#include "platform/SystemLanguage.h"
#include "win-common/error/Exception.h"
#include "win-common/http/HttpClientWrapper.h"
#include "win-common/http/LoginHttp.h"
#include "win-common/log/EventLog.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogHooks.h"
#include "win-common/log/Logger.h"
#include "win-common/login/ProcessMessageSources.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/StrRes.h"
#include "win-common/system/RegistryUtil.h"
#include "win-common/text/StringUtils.h"
#include "win-common/util/AgentRoleSwitches.h"

namespace QLAGENT {

using QLCOMMON::EventLog;
using QLCOMMON::Log;
using QLCOMMON::Logger;
using QLCOMMON::LogRecord;
using QLCOMMON::StringUtils;

AppMgr* AppMgr::s_instance = nullptr;
std::mutex AppMgr::s_instanceLock;

namespace {

constexpr wchar_t kRdpTcpKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\WinStations\\RDP-Tcp";

// Proxy variables that would route the gateway's gRPC calls past our own proxy
// choice. Linux spells them in either case, and gRPC reads both.
constexpr const char* kProxyVariables[] = {"GRPC_PROXY", "HTTPS_PROXY", "HTTP_PROXY", "NO_GRPC_PROXY", "NO_PROXY",
                                           "grpc_proxy", "https_proxy", "http_proxy", "no_grpc_proxy", "no_proxy"};

void LogHere(QLCOMMON::LogLevel level, const char* text, const void* self)
{
    LogRecord record(text);
    Log(level, record.AddCaller(self));
}

// A part that the manager owns, handed to the login that shares it by
// pointer: the manager keeps it alive for as long as the login runs.
template <class Interface>
std::shared_ptr<Interface> Borrowed(Interface& part)
{
    return std::shared_ptr<Interface>(std::shared_ptr<void>(), &part);
}

} // namespace

AppMgr::AppMgr()
    : AppMgr(Parts{nullptr, std::make_shared<LocalServerCheck>(&ReadLocalServerCheck),
                   std::make_unique<QLCOMMON::QLClientUpdater>(
                       std::make_shared<QLCOMMON::HttpClientWrapper>(nullptr, &ReadHttpsTimeout))})
{
    // The parts it works with are members: they are made by now, and the
    // server's thread runs only between Init and Close.
    RequestReceiver::Parts parts;
    parts.serviceId = ServiceMgr::GetInstance()->GetServiceId();
    parts.settings = SettingMgr::GetInstance().get();
    parts.login = &m_authentication;
    parts.updater = m_updater.get();
    parts.proxy = ProxyStore();
    parts.broadcast = &m_broadcast_status;
    parts.progress = [this](int64_t current, int64_t length) { return OnDownloadProgress(current, length); };
    parts.requestStop = [this] { RequestStop(); };
    m_request_receiver = std::make_unique<RequestReceiver>(std::move(parts));
}

AppMgr::AppMgr(Parts parts)
    : m_request_receiver(std::move(parts.requestServer)),
      m_request_factory(QLCOMMON::RootCertificates::GatewayPem(), &ReadChannelSizes),
      m_broadcast_status(ServiceMgr::GetInstance()->GetServiceId()), m_authentication(LoginParts()),
      m_remote_connections({&m_authentication, &m_broadcast_status, &m_request_factory, &m_running, &ReadRelaySettings,
                            &ReadPacing, &ReadConnectionIdentity, &ReadSslErrCancel, ProxyStore()}),
      m_updater(std::move(parts.updater)), m_local_server_check(std::move(parts.localServerCheck))
{
    std::lock_guard<std::mutex> guard(s_instanceLock);
    s_instance = this;
}

Authentication::Parts AppMgr::LoginParts()
{
    Authentication::Parts parts;
    parts.http = std::make_shared<QLCOMMON::LoginHttp>(QLCOMMON::SslCertChecker(), &ReadHttpsTimeout);
    parts.settings = std::make_shared<StoreLoginSettings>();
    parts.retry = &ReadLoginRetry;
    parts.proxyFor = [](const std::string& url) { return ProxySetting(ProxyStore()).GetProxyInfo(url); };
    // The base connection starts remote connections through this manager,
    // whose set is made after the login.
    parts.makeBaseConnection = [this](ILoginMessages& login) {
        return std::make_shared<BaseConnection>(&login, &m_broadcast_status, &m_request_factory, this, nullptr,
                                                StoreBaseConnectionSettings());
    };
    parts.status = Borrowed<ILoginStatus>(m_broadcast_status);
    parts.remoteConnections = Borrowed<IRemoteConnections>(*this);
    return parts;
}

AppMgr::~AppMgr()
{
    {
        std::lock_guard<std::mutex> guard(s_instanceLock);
        s_instance = nullptr;
    }
    // The request server posts to the login and starts update checks.
    if (m_request_receiver) {
        m_request_receiver->Stop();
    }
    if (m_updater) {
        m_updater->Stop();
    }
    m_updater.reset();
    // The loop and the base stream start and stop remote connections: both
    // end before the set goes, and the set's connections end (in its
    // destructor) before the login, the status and the factory go.
    m_authentication.Stop();
    m_authentication.GetBaseConnection().Stop();
}

bool AppMgr::Init()
{
    // Events are reported while the process has a settings store.
    EventLog::Open(ServiceMgr::GetInstance()->GetDisplayName(), QLPLATFORM::SyslogSink::kDefaultSocketPath,
                   [] { return QLCOMMON::SettingCommon::s_instance != nullptr; });

    uint16_t languageIndex = 0;
    QLCOMMON::StrRes::SelectLanguage(
        {QLPLATFORM::SystemLanguage::LANGID_ENGLISH_US, QLPLATFORM::SystemLanguage::LANGID_JAPANESE}, languageIndex);
    QLCOMMON::StrRes::s_uiLanguage = languageIndex;
    QLCOMMON::StrRes::Instance().languageIndex =
        QLPLATFORM::SystemLanguage::Current()->GetDefaultLangId() == QLPLATFORM::SystemLanguage::LANGID_JAPANESE ? 1
                                                                                                                 : 0;
    QLCOMMON::StrRes::Instance().variant = 1;
    QLCOMMON::ErrorMessage::SetSources(QLCOMMON::ProcessMessageSources());
    QLCOMMON::ErrorMessage::Merge();
    QLCOMMON::ErrorMessage::s_productCode = "ql-agent";

    if (!PrepareSettingsAndLog(languageIndex)) {
        return false;
    }

    for (const char* name : kProxyVariables) {
        QLPLATFORM::ProcessEnvironment::Unset(name);
    }
    QLPLATFORM::ProcessEnvironment::Set("GRPC_DNS_RESOLVER", "native");
    QLCOMMON::AgentRoleSwitches::s_eventLogCopy = 1;
    QLCOMMON::AgentRoleSwitches::s_relayPacing = 1;
    QLCOMMON::AgentRoleSwitches::s_agentReferenceIds = 1;

    m_version.Init();
    const std::shared_ptr<SettingMgr> settings = SettingMgr::GetInstance();
    {
        std::lock_guard guard(settings->m_lock);
        settings->m_app_edition = "telvanor";
        settings->m_app_version = m_version.ToString();
    }
    if (m_updater) {
        std::unique_lock guard(settings->m_lock);
        const bool enable = settings->m_enable_auto_update;
        const int64_t interval = settings->m_auto_update_check_interval;
        const int64_t lastCheck = settings->m_auto_update_last_check;
        const std::wstring uri = StringUtils::StringToWstring(settings->m_auto_update_uri);
        const QLCOMMON::CfgKeys::SignerDigest signer = settings->m_keys.m_update_signer_sha256;
        guard.unlock();
        m_updater->SetEnableAutoUpdate(enable);
        m_updater->SetAutoUpdateCheckInterval(interval);
        m_updater->SetAutoUpdateLastCheck(lastCheck);
        m_updater->SetAppName(L"tv-agent");
        m_updater->SetPlatform(L"" QL_UPDATE_PLATFORM);
        m_updater->SetAutoUpdateUri(uri);
        m_updater->SetCurrentVersion(m_version.GetText());
        m_updater->SetInstallerArgs(L"/VERYSILENT /SUPPRESSMSGBOXES /NOSVCUI");
        m_updater->SetUpdateSigner(signer);
    }

    // Written to our own store only: the real server's settings are never lowered.
    if (QLCOMMON::RegistryUtil::SetRegDword(kRdpTcpKey, L"UserAuthentication", 0) == 0) {
        QLCOMMON::RegistryUtil::SetRegDword(kRdpTcpKey, L"SecurityLayer", 1);
    }
    StartLocalServerCheck();
    if (m_request_receiver) {
        m_request_receiver->Start();
    }

    LogRecord record("tv-agent (x86) initialized. Build date : " __DATE__ " " __TIME__);
    record.Add(L"ver", m_version.GetText());
    Log(QLCOMMON::LOG_INFO, record.AddCaller(this));
    return true;
}

bool AppMgr::PrepareSettingsAndLog(uint16_t languageIndex)
{
    const std::shared_ptr<SettingMgr> settings = SettingMgr::GetInstance();
    try {
        const int loaded = settings->Load();
        if (loaded == 0) {
            settings->Save();
        } else if (loaded != 2) {
            return false;
        }
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    std::wstring logPath;
    int32_t logLevel = 0;
    {
        std::lock_guard guard(settings->m_lock);
        settings->m_language_index = languageIndex;
        settings->m_language_code = languageIndex == 1 ? L"ja" : L"en";
        logLevel = settings->m_log_level;
        try {
            logPath = StringUtils::StringToWstring(settings->m_log_dir);
        } catch (const std::exception&) {
            logPath.clear();
        }
        if (logPath.empty()) {
            logPath = settings->m_program_folder;
        }
    }
    if (logPath.empty() || logPath.back() != L'/') {
        logPath += L'/';
    }
    if (!Logger::s_instance) {
        Logger::s_instance =
            std::make_unique<Logger>(logPath + L"tvcln.log", logLevel, &QLCOMMON::SettingCommon::InstanceName);
    }
    QLCOMMON::SetErrorHook(&AppMgr::WriteErrorLine);
    QLCOMMON::SetLogHook(&AppMgr::WriteLogLine);
    return true;
}

void AppMgr::StartLocalServerCheck()
{
    if (!m_local_server_check) {
        return;
    }
    // The check may wait minutes for the Remote Desktop server; it only reads
    // and logs, so the start-up goes on beside it and a stop ends it.
    try {
        m_local_check_thread = std::jthread(
            [check = m_local_server_check](std::stop_token stop) { check->CheckLocalServer(std::move(stop)); });
    } catch (const std::system_error& e) {
        Logger::WriteRecord(QLCOMMON::LOG_WARNING, LogRecord(e.what()).AddFunction("QLAGENT::AppMgr::Init"));
    }
}

void AppMgr::Run()
{
    m_running.store(true);
    // A stop requested before this point still counts.
    if (m_stop_requested.load()) {
        m_running.store(false);
    }
    if (m_updater) {
        try {
            const std::shared_ptr<SettingMgr> settings = SettingMgr::GetInstance();
            std::unique_lock guard(settings->m_lock);
            const std::string uri = settings->m_auto_update_uri;
            guard.unlock();
            m_updater->SetProxy(ProxySetting(ProxyStore()).GetProxyInfo(uri));
        } catch (const QLCOMMON::Exception& e) {
            // The updater then goes direct until the tray sends new settings.
            Logger::WriteRecord(QLCOMMON::LOG_WARNING, LogRecord(e.what()).AddFunction("QLAGENT::AppMgr::Run"));
        }
        try {
            m_updater->StartAutoUpdate([this] { return CheckRemoteConnCount(); },
                                       [this](uint32_t result, const QLCOMMON::ClientUpdateInfoItem& item) {
                                           return OnCheckForUpdates(result, item);
                                       });
        } catch (const std::system_error& e) {
            // Without its thread no periodic check runs; the tray's checks still do.
            Logger::WriteRecord(QLCOMMON::LOG_WARNING, LogRecord(e.what()).AddFunction("QLAGENT::AppMgr::Run"));
        }
    }
    LogHere(QLCOMMON::LOG_INFO, "tv-agent started.", this);
    StartLogin();
    m_broadcast_status.Run(m_running);
}

void AppMgr::StartLogin()
{
    try {
        m_authentication.Start();
    } catch (const std::system_error& e) {
        // Without its loop the service cannot log in; it still serves the tray
        // programs and stops as asked.
        Logger::WriteRecord(QLCOMMON::LOG_WARNING, LogRecord(e.what()).AddFunction("QLAGENT::AppMgr::Run"));
        return;
    }
    const std::shared_ptr<SettingMgr> settings = SettingMgr::GetInstance();
    bool autoLogin = false;
    {
        std::lock_guard guard(settings->m_lock);
        autoLogin = settings->m_auto_login && !settings->m_name.empty() && !settings->m_pass.empty();
    }
    // A service already stopping does not start a login.
    if (autoLogin && m_running.load()) {
        m_authentication.SendMsg(ILoginMessages::MSG_START_LOGIN_RETRY);
    }
}

void AppMgr::RequestStop()
{
    m_stop_requested.store(true);
    m_running.exchange(false);
    m_broadcast_status.Wake();
    LogHere(QLCOMMON::LOG_DEBUG, "AppMgr stop requested.", this);
}

void AppMgr::RequestStopOfInstance()
{
    std::lock_guard<std::mutex> guard(s_instanceLock);
    if (s_instance != nullptr) {
        s_instance->RequestStop();
    }
}

void AppMgr::Close()
{
    if (m_request_receiver) {
        m_request_receiver->Stop();
    }
    // The loop handles the logout, which ends the relays and the base stream,
    // before it ends.
    m_authentication.SendMsg(ILoginMessages::MSG_LOGOUT);
    m_authentication.Stop();
    if (m_local_check_thread.joinable()) {
        m_local_check_thread.request_stop();
        m_local_check_thread.join();
    }
    // The updater's threads call back into this manager, its updater included:
    // they end while both are whole.
    if (m_updater) {
        m_updater->Stop();
    }
    m_updater.reset();
    LogHere(QLCOMMON::LOG_INFO, "tv-agent closed.", this);
}

void AppMgr::StartRemoteConnection(const QLCOMMON::StartRemoteRequest& request)
{
    m_remote_connections.StartRemoteConnection(request);
}

void AppMgr::RemoveAll()
{
    m_remote_connections.RemoveAll();
}

bool AppMgr::CheckRemoteConnCount()
{
    const std::size_t count = m_remote_connections.Count();
    {
        LogRecord record("Check remote connection count for updates.");
        record.Add("remote connection count", static_cast<unsigned long>(count));
        Log(QLCOMMON::LOG_DEBUG, record.AddCaller(this));
    }
    if (count > 0) {
        return true;
    }
    if (m_remote_connections.Count() > 0) {
        LogHere(QLCOMMON::LOG_DEBUG, "Remote connoection count > 0.", this);
        return true;
    }
    return false;
}

uint32_t AppMgr::OnCheckForUpdates(uint32_t result, const QLCOMMON::ClientUpdateInfoItem& item)
{
    if (QLCOMMON::SettingCommon::s_instance != nullptr && m_updater) {
        const int64_t lastCheck = m_updater->GetAutoUpdateLastCheck();
        const std::shared_ptr<SettingMgr> settings = SettingMgr::GetInstance();
        {
            std::lock_guard guard(settings->m_lock);
            settings->m_auto_update_last_check = lastCheck;
        }
        settings->Save();
    }
    if (result != 0 || item.IsEmpty() || !m_updater) {
        LogRecord record("Updater not detected.");
        record.Add("err", LogRecord::ErrorNumber{result});
        Log(QLCOMMON::LOG_INFO, record.AddCaller(this));
        return result;
    }
    {
        LogRecord record("Updater detected.");
        record.Add(L"current", m_version.GetText()).Add(L"updater", item.ver);
        Log(QLCOMMON::LOG_DEBUG, record.AddCaller(this));
    }
    const uint32_t installed = m_updater->UpdateClient(
        item, [this](int64_t current, int64_t length) { return OnDownloadProgress(current, length); },
        [](uint32_t) -> uint32_t { return 0; });
    if (installed != 0) {
        LogRecord record("Update client error.");
        record.Add("err", LogRecord::ErrorNumber{installed});
        Log(QLCOMMON::LOG_DEBUG, record.AddCaller(this));
        return installed;
    }
    // The installer runs: every tray program restarts, and the service makes way.
    m_broadcast_status.PostUpdateStatus(0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    RequestStop();
    return 0;
}

uint32_t AppMgr::OnDownloadProgress(int64_t current, int64_t contentLength)
{
    LogRecord record("Downloading");
    record.Add("current", static_cast<long long>(current)).Add("content_length", static_cast<long long>(contentLength));
    Log(QLCOMMON::LOG_DEBUG, record.AddCaller(this));
    return 0;
}

void AppMgr::WriteLogLine(QLCOMMON::LogLevel level, const std::wstring& line)
{
    Logger::WriteDebug(level, line);
    switch (level) {
    case QLCOMMON::LOG_WARNING:
    case QLCOMMON::LOG_ERROR:
        EventLog::Report(level, line);
        break;
    case QLCOMMON::LOG_DEBUG:
    case QLCOMMON::LOG_ANNOYING:
        break;
    default:
        EventLog::Report(QLCOMMON::LOG_INFO, line);
        break;
    }
}

void AppMgr::WriteErrorLine(const std::wstring& line)
{
    Logger::Write(QLCOMMON::LOG_ERROR, line);
    EventLog::Report(QLCOMMON::LOG_ERROR, line);
}

} // namespace QLAGENT
