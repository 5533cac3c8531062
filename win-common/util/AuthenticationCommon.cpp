#include "util/AuthenticationCommon.h"

namespace QLCOMMON {

std::mutex AuthenticationCommon::s_instanceLock;
AuthenticationCommon* AuthenticationCommon::s_instance = nullptr;

AuthenticationCommon::AuthenticationCommon() {
    std::lock_guard guard(s_instanceLock);
    s_instance = this;
}

AuthenticationCommon::~AuthenticationCommon() {
    std::lock_guard guard(s_instanceLock);
    // A newer login object keeps its registration.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

std::string AuthenticationCommon::GetInstanceGatewayUri() {
    std::lock_guard guard(s_instanceLock);
    return s_instance != nullptr ? s_instance->GetGatewayUri() : std::string();
}

std::string AuthenticationCommon::GetGatewayUri() {
    std::lock_guard guard(m_lock);
    return m_gateway_uri;
}

void AuthenticationCommon::SetGatewayUri(const std::string& uri) {
    std::lock_guard guard(m_lock);
    m_gateway_uri = uri;
}

} // namespace QLCOMMON
