#pragma once
// The message ids of the service's and the tray's error lines, each set on a
// log record as its message id. Each id is one constant object, named once
// here; the support desk looks the lines up by these ids, so an id never
// changes and never stands for two things.

namespace QLCOMMON {

// ---- Relay between the local server and the gateway ----
inline constexpr char LOGID_900_001[] = "ql-client-win-900-001"; // no memory for the gateway buffer
inline constexpr char LOGID_900_002[] = "ql-client-win-900-002"; // no memory for the local server's buffer
inline constexpr char LOGID_900_003[] = "ql-client-win-900-003"; // the local server closed its socket
inline constexpr char LOGID_900_004[] = "ql-client-win-900-004"; // a read from the local server failed
inline constexpr char LOGID_900_005[] = "ql-client-win-900-005"; // the local server's bytes found no room
inline constexpr char LOGID_900_006[] = "ql-client-win-900-006"; // the local server's reader ended by an exception
inline constexpr char LOGID_900_007[] = "ql-client-win-900-007"; // a write to the local server failed
inline constexpr char LOGID_900_008[] = "ql-client-win-900-008"; // the local server's writer ended by an exception
inline constexpr char LOGID_900_009[] = "ql-client-win-900-009"; // a read from the gateway failed
inline constexpr char LOGID_900_010[] = "ql-client-win-900-010"; // the gateway's bytes found no room
inline constexpr char LOGID_900_011[] = "ql-client-win-900-011"; // the gateway's reader ended by an exception
inline constexpr char LOGID_900_012[] = "ql-client-win-900-012"; // the gateway's writer ended by an exception

// ---- Reaching a server (login, download, gateway) ----
inline constexpr char LOGID_901_001[] = "ql-client-win-901-001"; // the HTTP proxy answered an error status
inline constexpr char LOGID_901_002[] = "ql-client-win-901-002"; // the server's name did not resolve
inline constexpr char LOGID_901_003[] = "ql-client-win-901-003"; // the proxy's name did not resolve
inline constexpr char LOGID_901_004[] = "ql-client-win-901-004"; // timed out
inline constexpr char LOGID_901_005[] = "ql-client-win-901-005"; // no way through the proxy, or a certificate failed
inline constexpr char LOGID_901_006[] = "ql-client-win-901-006"; // no connection to the server

// ---- An established exchange ----
inline constexpr char LOGID_902_001[] = "ql-client-win-902-001"; // no HTTP server, or the RTT reports stopped
inline constexpr char LOGID_902_002[] = "ql-client-win-902-002"; // the connection broke, or an RTT answer failed
inline constexpr char LOGID_902_003[] = "ql-client-win-902-003"; // no memory for a block, or an RTT read failed

// ---- Client update ----
inline constexpr char LOGID_903_001[] = "ql-client-win-903-001";        // the update description is not valid
inline constexpr char LOGID_903_002[] = "ql-client-win-903-002";        // the installer's address is not valid
inline constexpr char LOGID_903_003[] = "ql-client-win-903-003";        // the installer's signature did not hold
inline constexpr char LOGID_903_004[] = "ql-client-win-903-004";        // the installer could not be written
inline constexpr char LOGID_903_005[] = "ql-client-win-903-005";        // the installer could not be started
inline constexpr char LOGID_VIEWER_000_002[] = "ql-viewer-win-000-002"; // the installer's server failed its check

// ---- Service ----
inline constexpr char LOGID_AGENT_000_002[] = "ql-agent-000-002"; // the login server's certificate failed
inline constexpr char LOGID_AGENT_000_003[] = "ql-agent-000-003"; // the gateway kept silent at a relay's start
inline constexpr char LOGID_AGENT_011_003[] = "ql-agent-011-003"; // a fact of the system could not be read
inline constexpr char LOGID_AGENT_012_002[] = "ql-agent-012-002"; // a synchronised password did not decrypt
inline constexpr char LOGID_AGENT_013_001[] = "ql-agent-013-001"; // a relay's gateway check timed out
inline constexpr char LOGID_AGENT_016_004[] = "ql-agent-016-004"; // a relay's gateway check found no way there
inline constexpr char LOGID_AGENT_030_001[] = "ql-agent-030-001"; // the log file's path is a symbolic link

} // namespace QLCOMMON
