#pragma once
// The process-wide registry of reference-code messages, and the one way in
// which the common code reports a failure that has a reference code.
//
// Every operation but Notify runs under g_messageLock and calls the hooks
// while holding it, so the error lines and notices of different threads never
// interleave. Inside it Format asks the installed sources, which may take the
// settings store's lock and the login object's lock, one at a time.

#include "win-common/log/LogRecord.h"
#include "win-common/messages/MessageEntry.h"
#include "win-common/messages/MessageText.h"
#include "win-common/net/UrlInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace QLCOMMON {

class ErrorMessage {
public:
    ErrorMessage() = delete;

    // Where the user texts take their language and what they name from; the
    // program installs them at start-up (SetSources).
    struct Sources {
        // The settings' language index (1 Japanese; 0, or any other, English).
        // Each operation asks once, at its first call, and keeps the answer for
        // the life of the process. Unset: English.
        std::function<uint32_t()> languageIndex;
        // The server or proxy that a message of the kind (MESSAGE_KIND_*) names,
        // as it is when the text is made; nullopt while the program has no
        // settings, and the text then stands as it is. Unset: always nullopt.
        std::function<std::optional<UrlInfo>(int32_t kind)> namedAddress;
    };

    // Replaces the sources; during the single-threaded start-up, as the hooks.
    static void SetSources(Sources sources);

    // The message of a code, refined by sub when the row holds that number.
    // On success code becomes the code to show: the row's alias when it has
    // one, without its leading "#". Call with g_messageLock held.
    static const MessageText* Find(const char*& code, int sub);

    // The user's text of a message: templ, or the message's user text when
    // templ is empty, with the login server, gateway or proxy it names filled
    // in. Call with g_messageLock held.
    static std::wstring Format(const MessageText* message, const std::wstring& templ, const std::wstring* detail);

    // Takes the program's own table into the registry (once, at start-up).
    static void Merge();

    // Writes the error line of a record whose messageId is a reference code
    // through ErrorHook and, when notify is set, tells the user through
    // NotifyHook. sub refines the code (HTTP status, certificate result,
    // internal number; 0 for none); number is the reference number shown,
    // 0 for the message's own.
    static void Report(const LogRecord& record, const std::wstring& templ, int sub, int number, bool notify);

    // Passes a finished text to NotifyHook.
    static void Notify(const std::wstring& text, int number);

    // The reference number of a code's message (0 when it has none) and,
    // when text is given, its user text.
    static int GetText(std::wstring* text, const char* code, int sub, const std::wstring* detail);

    // The registry, and the program's own table merged into it at start-up.
    static std::map<std::string, MessageEntry> s_messages;
    static std::map<std::string, MessageEntry> s_appMessages;
    // Prefix of the code in error lines: "ql-agent" in the service.
    static std::string s_productCode;

private:
    static uint32_t ReadLanguageIndex();

    static Sources s_sources;
};

} // namespace QLCOMMON
