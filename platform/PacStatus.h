#pragma once

namespace QLPLATFORM {

// How an attempt to run a proxy auto-configuration script ended.
enum class PacStatus {
    Ok,
    DownloadFailed, // not fetched: bad URL, no answer, HTTP error, too large, too slow
    ScriptFailed,   // did not parse, threw, or gave no usable answer
    TimedOut,       // still running at the wall-clock limit and killed
};

} // namespace QLPLATFORM
