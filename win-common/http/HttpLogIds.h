#pragma once
// Message ids of the HTTP client's error lines (login and download). Each id
// is one constant object, set on a log record as its message id.

namespace QLCOMMON {

inline constexpr char LOGID_901_001[] = "ql-client-win-901-001"; // the HTTP proxy answered an error status
inline constexpr char LOGID_901_002[] = "ql-client-win-901-002"; // the server's name did not resolve
inline constexpr char LOGID_901_003[] = "ql-client-win-901-003"; // the proxy's name did not resolve
inline constexpr char LOGID_901_004[] = "ql-client-win-901-004"; // timed out
inline constexpr char LOGID_901_005[] = "ql-client-win-901-005"; // no connection to the proxy
inline constexpr char LOGID_901_006[] = "ql-client-win-901-006"; // no connection to the server
inline constexpr char LOGID_902_002[] = "ql-client-win-902-002"; // the connection broke
inline constexpr char LOGID_902_003[] = "ql-client-win-902-003"; // no memory for a received block

} // namespace QLCOMMON
