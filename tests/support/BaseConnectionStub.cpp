#include "tests/support/BaseConnectionStub.h"

namespace QLTEST {

void BaseConnectionStub::Start(const std::string& gatewayUri, const std::string& token,
                               const QLCOMMON::ProxyInfo& proxy, const std::string& baseConnectionId)
{
    {
        std::lock_guard guard(m_lock);
        m_starts.push_back({gatewayUri, token, proxy.GetHost(), baseConnectionId});
    }
    m_connected = comesUp.load();
}

void BaseConnectionStub::Stop()
{
    m_connected = false;
    ++m_stops;
    if (onStop) {
        onStop();
    }
}

std::vector<BaseConnectionStub::Started> BaseConnectionStub::Starts() const
{
    std::lock_guard guard(m_lock);
    return m_starts;
}

} // namespace QLTEST
