#pragma once
// The ids of the message table's texts (GetMessageString) that the code shows
// or raises; a QLException carries one as its number. The arguments a text
// takes are named in brackets.

#include <cstdint>

namespace QLCOMMON {

// ---- Login and account ----
inline constexpr int32_t TEXTID_NO_ACCOUNT = 30;         // the login's port, user or password is not entered
inline constexpr int32_t TEXTID_CONNECTION_BROKEN = 118; // the connection to the server broke
inline constexpr int32_t TEXTID_LOGIN_TIMED_OUT = 193;   // the login timed out

// ---- Reaching a server ----
inline constexpr int32_t TEXTID_SERVER_UNREACHABLE = 141; // no connection to the server [host, port]
inline constexpr int32_t TEXTID_PROXY_UNREACHABLE = 142;  // no connection to the HTTP proxy [host, port]
inline constexpr int32_t TEXTID_SERVER_UNRESOLVED = 144;  // the server's name did not resolve [host]
inline constexpr int32_t TEXTID_PROXY_UNRESOLVED = 145;   // the proxy's name did not resolve [host]
inline constexpr int32_t TEXTID_PROXY_STATUS = 147;       // the proxy answered an error [host, port, status, status]
inline constexpr int32_t TEXTID_GATEWAY_TIMED_OUT = 194;  // the remote device could not reach this PC
inline constexpr int32_t TEXTID_HTTP_DISCONNECTED = 197;  // the HTTP server's connection was cut

// ---- Certificates ----
inline constexpr int32_t TEXTID_CERTIFICATE = 43;       // a certificate problem; its detail follows
inline constexpr int32_t TEXTID_CERTIFICATE_ENDS = 192; // a certificate problem ends the connection; detail follows

// ---- Client update and resources ----
inline constexpr int32_t TEXTID_NO_MEMORY = 114;     // memory allocation failed
inline constexpr int32_t TEXTID_UPDATE_FAILED = 185; // the automatic update failed
inline constexpr int32_t TEXTID_PROBLEM_FOUND = 186; // a problem was found in a file [path]

} // namespace QLCOMMON
