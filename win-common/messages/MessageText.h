#pragma once
// One localised reference-code message.

#include <cstdint>
#include <string>

namespace QLCOMMON {

// What the user text names, and so which arguments its template takes.
enum MessageKind : int32_t {
    MESSAGE_KIND_PLAIN = 0,        // nothing: the text is shown unchanged
    MESSAGE_KIND_LOGIN_SERVER = 1, // host and port of the login server
    MESSAGE_KIND_GATEWAY = 2,      // host and port of the gateway of the last login
    MESSAGE_KIND_PROXY = 4,        // host and port of the HTTP proxy
    MESSAGE_KIND_CERTIFICATE = 6,  // the certificate text plus the failure's own detail
};

// NOLINTNEXTLINE(bugprone-reserved-identifier): clang-tidy 14 sees the index of the implicit array copy
class MessageText {
public:
    MessageText(int32_t id, std::wstring detailEn, std::wstring detailJa, std::wstring messageEn,
                std::wstring messageJa, int32_t kind);

    int32_t id;              // reference number shown to the user; 0 for none
    std::wstring detail[2];  // technical text for the log: [0] English, [1] Japanese
    std::wstring message[2]; // user text (a template for kinds 1, 2 and 4)
    int32_t kind;
};

} // namespace QLCOMMON
