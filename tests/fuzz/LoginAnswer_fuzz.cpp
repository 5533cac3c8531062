// Feeds arbitrary bytes as the login server's answer: the first byte picks the
// HTTP status (200, 400 or 401, the ones whose body is read), the rest is the
// body. The whole login runs against a stand-in for the network, so the real
// reading of the answer (token, gateway address, password age, server code)
// and the log lines made of it are what is fuzzed. An accepted login must have
// a printable token and a gateway address.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "agent/StoreLoginSettings.h"
#include "tests/fuzz/support/FuzzScratch.h"
#include "win-common/log/LogHooks.h"
#include "win-common/login/AuthenticationCommon.h"
#include "win-common/login/ILoginHttp.h"

namespace {

using namespace QLCOMMON;

class CannedAnswer final : public ILoginHttp {
public:
    int32_t CheckSslCert(const ProxyInfo&, const UrlInfo&, std::wstring*) override { return 0; }

    bool SendHttpRequest(const std::wstring&, const UrlInfo&, const ProxyInfo&, const std::wstring&, const std::string&,
                         const std::wstring&, std::string* response, uint32_t* status) override
    {
        *response += m_body;
        *status = m_status;
        return true;
    }

    uint32_t m_status = 200;
    std::string m_body;
};

// The login with the parts that do not read the answer left out: the request
// body's system facts and the user notices.
class FuzzLogin final : public AuthenticationCommon {
public:
    explicit FuzzLogin(std::shared_ptr<ILoginHttp> http)
        : AuthenticationCommon(std::move(http), std::make_shared<QLAGENT::StoreLoginSettings>())
    {
    }

    void SetRequestBody(Json&) override {}
    void OnLoginFailed(const QLException&) override { m_failed = true; }
    void OnLoginFailed(const Exception&, const std::string&, const std::string&, const ProxyInfo&,
                       const std::wstring&) override
    {
        m_failed = true;
    }
    void OnLoginSucceeded(const Json&) override { m_succeeded = true; }

    bool HasPrintableToken()
    {
        std::lock_guard guard(m_lock);
        if (m_token.empty()) {
            return false;
        }
        for (const char c : m_token) {
            if (c < 0x20 || c > 0x7e) {
                return false;
            }
        }
        return true;
    }

    bool m_failed = false;
    bool m_succeeded = false;
};

constexpr uint32_t kStatuses[] = {200, 400, 401};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLFUZZ::FuzzScratch::StartLogger();
    SettingCommon& settings = QLFUZZ::FuzzScratch::Settings();
    settings.m_ql_core_api_uri = "http://127.0.0.1:9";
    settings.m_language_code = L"en";
    // Rendered and dropped: the answer's log lines are made as in the service.
    SetLogHook([](LogLevel, const std::wstring&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto http = std::make_shared<CannedAnswer>();
    http->m_status = kStatuses[data[0] % std::size(kStatuses)];
    http->m_body.assign(reinterpret_cast<const char*>(data + 1), size - 1);

    FuzzLogin login(http);
    login.DoLogin(ProxyInfo(), L"/api/v1/login");
    if (login.m_failed == login.m_succeeded) {
        // Every attempt ends one way, exactly once.
        std::abort();
    }
    if (login.m_succeeded &&
        (http->m_status != 200 || !login.IsLoggedIn() || login.GetGatewayUri().empty() || !login.HasPrintableToken())) {
        std::abort();
    }
    return 0;
}
