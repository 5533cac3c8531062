#include "win-common/messages/PreCheckFailure.h"

#include <optional>

#include "win-common/messages/ProxyStatusText.h"
#include "win-common/net/CertCheckResult.h"

namespace QLCOMMON {

PreCheckFailure PreCheckFailure::Of(int result, const std::wstring& report)
{
    switch (result) {
    case CertCheckResult::kPassed:
        return {Kind::None};
    case CertCheckResult::kTlsFailed:
    case CertCheckResult::kConnectFailed:
        return {Kind::ServerUnreachable};
    case CertCheckResult::kProxyFailed:
        if (const std::optional<int32_t> status = ProxyStatusText::FromReport(report)) {
            return {Kind::ProxyStatus, *status};
        }
        return {Kind::ProxyUnreachable};
    case CertCheckResult::kHostNotFound:
        return {Kind::ServerUnresolved};
    case CertCheckResult::kProxyNotFound:
        return {Kind::ProxyUnresolved};
    case CertCheckResult::kTimedOut:
        return {Kind::TimedOut};
    case CertCheckResult::kProxyAuthRequired:
        return {Kind::ProxyLogin};
    default:
        return {Kind::Certificate};
    }
}

} // namespace QLCOMMON
