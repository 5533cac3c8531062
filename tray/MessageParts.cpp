/*
 * Cuts a message into title, body and link, and prepares pieces of it for quoting and opening.
 * Split() works on positions in the original text and puts the product names in afterwards, so the
 * replacements cannot shift the cuts. The link it yields is raw; LinkTarget() decides whether it
 * can be opened.
 */
#include "tray/MessageParts.h"

#include <QString>
#include <QUrl>
#include <cwctype>
#include <regex>

#include "tray/BrandName.h"

namespace QLAGENTGUI {

MessageParts MessageParts::Split(const std::wstring& text)
{
    MessageParts parts;
    const std::size_t titleEnd = text.find(L"\n\n");
    if (titleEnd == std::wstring::npos) {
        parts.title = QLCOMMON::ReplaceBrandNames(text, true);
        return parts;
    }
    // Steps over one line feed only: for "A\n\nB" titleEnd is 1, bodyStart is 2 and the body is
    // "\nB".
    const std::size_t bodyStart = titleEnd + 1;
    std::size_t linkStart = std::wstring::npos;
    static const std::wregex kWebAddress(L"https?://", std::regex::ECMAScript);
    std::wsmatch match;
    const auto from = text.begin() + static_cast<std::ptrdiff_t>(bodyStart);
    if (std::regex_search(from, text.end(), match, kWebAddress)) {
        // The match position counts from bodyStart, not from the start of the text, hence the sum.
        linkStart = bodyStart + static_cast<std::size_t>(match.position(0));
    }
    parts.title = QLCOMMON::ReplaceBrandNames(text.substr(0, titleEnd), true);
    parts.body = QLCOMMON::ReplaceBrandNames(
        text.substr(bodyStart, linkStart == std::wstring::npos ? std::wstring::npos : linkStart - bodyStart), true);
    if (linkStart != std::wstring::npos) {
        // Runs to the end of the text, trailing words included, and gets no product names, which
        // could alter the address.
        parts.link = text.substr(linkStart);
    }
    return parts;
}

std::wstring MessageParts::EscapeAmpersands(const std::wstring& text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        escaped += c;
        if (c == L'&') {
            escaped += L'&';
        }
    }
    return escaped;
}

std::optional<std::wstring> MessageParts::LinkTarget(const std::wstring& link)
{
    std::size_t end = 0;
    while (end < link.size() && std::iswspace(static_cast<wint_t>(link[end])) == 0) {
        ++end;
    }
    const QString text = QString::fromStdWString(link.substr(0, end));
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))) {
        return std::nullopt;
    }
    // Strict mode makes a malformed address invalid instead of letting Qt repair it.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded).toStdWString();
}

} // namespace QLAGENTGUI
