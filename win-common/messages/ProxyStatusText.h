#pragma once
// What the user is shown when an HTTP proxy answers with an error status: the
// message-table text that names the proxy's host and port and the status.

#include <cstdint>
#include <optional>
#include <string>

#include "win-common/error/QLException.h"
#include "win-common/net/ProxyInfo.h"

namespace QLCOMMON {

class ProxyStatusText {
public:
    // The statuses that a refused tunnel is shown with; a refusal with none of
    // them is a proxy that could not be reached.
    static constexpr int64_t kFirstShown = 100;
    static constexpr int64_t kLastShown = 505;

    static bool IsShown(int64_t status);

    // The status at the front of a tunnel refusal's report (the certificate
    // pre-check's message, read as a decimal number), when it is shown.
    static std::optional<int32_t> FromReport(const std::wstring& report);

    // The failure raised for the status: the text with the proxy's host, its
    // port and the status twice, in the current language.
    static QLException Failure(const ProxyInfo& proxy, int32_t status);
};

} // namespace QLCOMMON
