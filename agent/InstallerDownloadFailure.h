#pragma once
// How a failed download of an installer (or of its signature) reaches the log
// and the user's notice, by the kind of failure it threw. The result is always
// E_FAIL; the partly written file stays where it is.

#include <cstdint>
#include <exception>
#include <string>

#include "win-common/net/ProxyInfo.h"

namespace QLCOMMON {

class InstallerDownloadFailure {
public:
    // failure: what the download threw; uri and proxy: what it used; self:
    // the updater, named in the lines.
    static int32_t Handle(const std::exception_ptr& failure, const std::string& uri, const ProxyInfo& proxy,
                          const void* self);
};

} // namespace QLCOMMON
