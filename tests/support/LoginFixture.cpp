#include "tests/support/LoginFixture.h"

#include "agent/AppMgr.h"
#include "agent/ProxySetting.h"
#include "agent/SettingReaders.h"
#include "agent/StoreLoginSettings.h"
#include "win-common/http/LoginHttp.h"
#include "win-common/log/LogHooks.h"
#include "win-common/login/ProcessMessageSources.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/text/StringUtils.h"
#include "win-common/tls/SslCertChecker.h"

namespace QLTEST {

LoginFixture::LoginFixture()
    : m_server(m_ca.Issue()), m_trust(m_ca.CertificatePem()), m_settings(std::make_unique<QLAGENT::SettingMgr>()),
      m_status(std::make_shared<StatusRecorder>([clock = m_clock] { return clock->GetTickCount64(); })),
      m_caPem(m_ca.CertificatePem()), m_trusted{m_caPem.c_str(), ""}
{
    // As the service's start-up: the messages' sources, its own messages in the
    // registry, its log hook.
    QLCOMMON::ErrorMessage::SetSources(QLCOMMON::ProcessMessageSources());
    QLCOMMON::ErrorMessage::Merge();
    QLCOMMON::SetLogHook(&QLAGENT::AppMgr::WriteLogLine);
    m_settings->m_program_folder = QLCOMMON::StringUtils::StringToWstring(m_dir.Path().string() + "/");
    m_settings->m_language_code = L"en";
    m_settings->m_ql_core_api_uri = m_server.BaseUrl();
    m_settings->SetName("alice");
    m_settings->SetPass("secret");
    // Retries far apart unless a test says otherwise: nothing happens behind
    // a test's back.
    m_settings->m_wait_reconnect_sec = 3600;
    m_server.Accept("tok-123", "https://gw.example.test:8443");
}

LoginFixture::~LoginFixture()
{
    QLCOMMON::SetLogHook(nullptr);
    QLCOMMON::ErrorMessage::SetSources({});
}

std::unique_ptr<QLAGENT::Authentication> LoginFixture::Make(const char* const* preCheckTrust)
{
    QLAGENT::Authentication::Parts parts;
    parts.http = std::make_shared<QLCOMMON::LoginHttp>(
        QLCOMMON::SslCertChecker(preCheckTrust != nullptr ? preCheckTrust : m_trusted), &QLAGENT::ReadHttpsTimeout);
    // As the service's start-up: the store's settings and proxy.
    parts.settings = std::make_shared<QLAGENT::StoreLoginSettings>();
    parts.retry = &QLAGENT::ReadLoginRetry;
    parts.proxyFor = [](const std::string& url) {
        return QLAGENT::ProxySetting(QLAGENT::ProxyStore()).GetProxyInfo(url);
    };
    parts.makeBaseConnection = m_makeBase ? m_makeBase : [base = m_base](QLAGENT::ILoginMessages&) { return base; };
    parts.status = m_status;
    if (!m_realTime) {
        parts.clock = m_clock;
    }
    parts.random = m_random;
    return std::make_unique<QLAGENT::Authentication>(std::move(parts));
}

} // namespace QLTEST
