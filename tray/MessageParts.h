#pragma once
// How the message dialog cuts a message into what it shows: the first
// paragraph is the title; after the first blank line comes the body, up to the
// first web address, which is the link.

#include <optional>
#include <string>

namespace QLAGENTGUI {

struct MessageParts {
    std::wstring title;
    std::wstring body; // begins with the blank line's second line feed
    std::wstring link;

    // The parts of the text, the product names put in title and body. A web
    // address counts as the link only after the blank line.
    static MessageParts Split(const std::wstring& text);

    // Every "&" doubled, as the diagnostics text quotes the message.
    static std::wstring EscapeAmpersands(const std::wstring& text);

    // The address to open for a link text: cut at the first blank or line
    // break, and only a well-formed http or https URL with a host, in its
    // encoded form.
    static std::optional<std::wstring> LinkTarget(const std::wstring& link);
};

} // namespace QLAGENTGUI
