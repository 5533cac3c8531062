#pragma once
// Downloads a proxy auto-configuration script over http or https, directly
// (never through a proxy), bounded in time and size.

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/PacStatus.h"

namespace QLPLATFORM {

class PacScriptFetcher {
public:
    PacScriptFetcher(std::chrono::milliseconds timeout, size_t maxBytes);

    PacStatus Fetch(const std::string& url, std::string& script) const;

private:
    std::chrono::milliseconds m_timeout;
    size_t m_maxBytes;
};

} // namespace QLPLATFORM
