#pragma once
// How a failed update check reaches the log and the user's notice: a failed
// download of the update description by the kind of failure it threw, and a
// description that cannot be read. Each logs, notifies and gives the check's
// result, E_FAIL.

#include <cstdint>
#include <exception>
#include <string>

#include "win-common/net/ProxyInfo.h"

namespace QLCOMMON {

class Exception;

class UpdateCheckFailure {
public:
    // failure: what the download threw; uri and proxy: what it used; self:
    // the updater, named in the lines.
    static int32_t FromDownload(const std::exception_ptr& failure, const std::string& uri, const ProxyInfo& proxy,
                                const void* self);
    // The description (its text as downloaded) or the running version could
    // not be read: message 185.
    static int32_t FromDescription(const std::string& text, const void* self);

    // Shared with the installer's download: "Failed to connect to the HTTP
    // server." with message 141 naming uri's host and port.
    static void ConnectFailed(const std::string& uri);
    // A coded failure without a handling of its own, reported under its code.
    static void ReportCoded(const Exception& e, const std::string& uri, const ProxyInfo& proxy);
};

} // namespace QLCOMMON
