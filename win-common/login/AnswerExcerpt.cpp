#include "win-common/login/AnswerExcerpt.h"

#include <cctype>

namespace QLCOMMON {
namespace {

constexpr std::string_view kMask = "\"***\"";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// The length of the secret word at `at` ("token" or "pass", in any case), or 0.
size_t SecretWordAt(std::string_view text, size_t at)
{
    for (const std::string_view word : {std::string_view("token"), std::string_view("pass")}) {
        if (text.size() - at < word.size()) {
            continue;
        }
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(text[at + i])) == word[i];
        }
        if (same) {
            return word.size();
        }
    }
    return 0;
}

// Where the value that starts at `at` ends: past its closing quote (a quote
// written \" inside another text too), past its closing bracket, or at the
// first character that ends a bare word. An unclosed value runs to the end.
size_t ValueEnd(std::string_view text, size_t at)
{
    const size_t size = text.size();
    if (at >= size) {
        return at;
    }
    const char first = text[at];
    if (IsQuote(first)) {
        for (size_t i = at + 1; i < size; ++i) {
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == first) {
                return i + 1;
            }
        }
        return size;
    }
    if (first == '\\' && at + 1 < size && IsQuote(text[at + 1])) {
        const char quote = text[at + 1];
        for (size_t i = at + 2; i + 1 < size; ++i) {
            if (text[i] == '\\' && text[i + 1] == quote) {
                return i + 2;
            }
        }
        return size;
    }
    if (first == '{' || first == '[') {
        size_t depth = 0;
        for (size_t i = at; i < size; ++i) {
            if (text[i] == '{' || text[i] == '[') {
                ++depth;
            } else if ((text[i] == '}' || text[i] == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return size;
    }
    size_t i = at;
    while (i < size && !IsBlank(text[i]) && std::string_view(",;&}]\"'<").find(text[i]) == std::string_view::npos) {
        ++i;
    }
    return i;
}

// The masked text, stopped once it is longer than `keep` bytes: the rest is
// not kept anyway, and an answer can be large.
std::string MaskSecrets(std::string_view text, size_t keep)
{
    std::string out;
    size_t at = 0;
    while (at < text.size() && out.size() <= keep) {
        const size_t word = SecretWordAt(text, at);
        if (word == 0) {
            out.push_back(text[at++]);
            continue;
        }
        size_t i = at + word;
        while (i < text.size() && IsNameChar(text[i])) {
            ++i;
        }
        while (i < text.size() && (IsQuote(text[i]) || text[i] == '\\')) {
            ++i;
        }
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        if (i >= text.size() || (text[i] != ':' && text[i] != '=')) {
            out.append(text.substr(at, word));
            at += word;
            continue;
        }
        ++i;
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        out.append(text.substr(at, i - at)).append(kMask);
        at = ValueEnd(text, i);
    }
    return out;
}

} // namespace

std::string AnswerExcerpt(std::string_view answer)
{
    std::string masked = MaskSecrets(answer, kAnswerExcerptBytes);
    if (masked.size() > kAnswerExcerptBytes) {
        size_t cut = kAnswerExcerptBytes;
        // Back to the start of the character that the cut would split.
        while (cut > 0 && (static_cast<unsigned char>(masked[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        masked.resize(cut);
    }
    return masked;
}

} // namespace QLCOMMON
