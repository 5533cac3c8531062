#pragma once
#include <cstdint>

namespace QLCOMMON {

// How serious a log line is; the log writer keeps lines up to its configured level.
enum LogLevel : int32_t {
    LOG_INFO = 1,
    LOG_WARNING = 2,
    LOG_ERROR = 3,
    LOG_DEBUG = 4,
    LOG_ANNOYING = 5,
};

} // namespace QLCOMMON
