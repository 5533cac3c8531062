#pragma once
// The process-wide registry of reference-code messages, and the one way in
// which the common code reports a failure that has a reference code.

#include "messages/MessageEntry.h"
#include "messages/MessageText.h"

#include <map>
#include <string>

namespace QLCOMMON {

class ErrorMessage {
public:
    ErrorMessage() = delete;

    // The message of a code, refined by sub when the row holds that number.
    // On success code becomes the code to show: the row's alias when it has
    // one, without its leading "#". Call with g_messageLock held.
    static const MessageText* Find(const char*& code, int sub);

    // Takes the program's own table into the registry (once, at start-up).
    static void Merge();

    // The registry, and the program's own table merged into it at start-up.
    static std::map<std::string, MessageEntry> s_messages;
    static std::map<std::string, MessageEntry> s_appMessages;
};

} // namespace QLCOMMON
