#include "agent/Authentication.h"

#include "agent/AuthenticationImpl.h"
#include "win-common/grpc/IBaseConnection.h"

namespace QLAGENT {

Authentication::Authentication(Parts parts) : m_impl(std::make_shared<Impl>(this, std::move(parts)))
{
}

Authentication::~Authentication()
{
    // The loop and the base connection's threads end while the whole object
    // they report to still stands.
    m_impl->Stop();
    m_impl->GetBaseConnection().Stop();
}

void Authentication::Start()
{
    m_impl->Start();
}
void Authentication::Stop()
{
    m_impl->Stop();
}
int32_t Authentication::SendMsg(int32_t msg)
{
    return m_impl->SendMsg(msg);
}
QLCOMMON::IBaseConnection& Authentication::GetBaseConnection()
{
    return m_impl->GetBaseConnection();
}
bool Authentication::IsLoggedIn()
{
    return m_impl->IsLoggedIn();
}
std::string Authentication::GetGatewayUri()
{
    return m_impl->GetGatewayUri();
}
std::string Authentication::GetBaseConnectionId()
{
    return m_impl->GetBaseConnectionId();
}

int32_t Authentication::CheckSslCert(const QLCOMMON::ProxyInfo& proxy, const QLCOMMON::UrlInfo& url,
                                     std::wstring* message)
{
    return m_impl->CheckSslCert(proxy, url, message);
}

bool Authentication::OnSslCertError(int32_t result, const std::wstring& message)
{
    return m_impl->OnSslCertError(result, message);
}

void Authentication::MsgLoop()
{
    m_impl->MsgLoop();
}
void Authentication::Login()
{
    m_impl->Login();
}
void Authentication::Logout()
{
    m_impl->Logout();
}
void Authentication::OnLoginSucceeded(const QLCOMMON::Json& response)
{
    m_impl->OnLoginSucceeded(response);
}
void Authentication::OnLoginFailed(const QLCOMMON::QLException& e)
{
    m_impl->OnLoginFailed(e);
}

void Authentication::OnLoginFailed(const QLCOMMON::Exception& e, const std::string& serverCode,
                                   const std::string& serverMessage, const QLCOMMON::ProxyInfo& proxy,
                                   const std::wstring& apiPath)
{
    m_impl->OnLoginFailed(e, serverCode, serverMessage, proxy, apiPath);
}

bool Authentication::IsStopRequested()
{
    return m_impl->IsStopRequested();
}
void Authentication::SetStopRequested(bool value)
{
    m_impl->SetStopRequested(value);
}
bool Authentication::IsEnableLoginMsgTimer()
{
    return m_impl->IsEnableLoginMsgTimer();
}
int32_t Authentication::GetIncorrectUsrPassCount()
{
    return m_impl->GetIncorrectUsrPassCount();
}
std::deque<int32_t> Authentication::GetMsgQueue()
{
    return m_impl->GetMsgQueue();
}

} // namespace QLAGENT
