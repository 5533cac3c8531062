// How a message is cut into title, body and link, and which links may be
// opened.

#include "tray/MessageParts.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using QLAGENTGUI::MessageParts;

TEST(MessageParts, SplitTable)
{
    const struct {
        const wchar_t* text;
        const wchar_t* title;
        const wchar_t* body;
        const wchar_t* link;
    } cases[] = {
        // No blank line: all of it is the title.
        {L"One line only", L"One line only", L"", L""},
        {L"Line one\nline two https://example.com", L"Line one\nline two https://example.com", L"", L""},
        // Title, body and a link at the end of the body.
        {L"Title\n\nBody text https://example.com/help", L"Title", L"\nBody text ", L"https://example.com/help"},
        {L"Title\n\nhttp://a.example/x\nmore", L"Title", L"\n", L"http://a.example/x\nmore"},
        {L"Title\n\nBody\nsecond line", L"Title", L"\nBody\nsecond line", L""},
        // Only the first blank line separates.
        {L"T\n\nB1\n\nB2", L"T", L"\nB1\n\nB2", L""},
        // A web address in the title stays there.
        {L"See https://t.example\n\nBody", L"See https://t.example", L"\nBody", L""},
        // The scheme is matched as written.
        {L"T\n\nHTTPS://up.example", L"T", L"\nHTTPS://up.example", L""},
        // Ampersands reach the labels as they are; they are plain text.
        {L"A & B\n\nC && D", L"A & B", L"\nC && D", L""},
        // Product names in title and body, never in the link.
        {L"%BRAND_NAME% error\n\n%BRAND_NAME_JP%のサーバ https://x.example/%BRAND_NAME%", L"telvanor error",
         L"\nテルヴァノールのサーバ ", L"https://x.example/%BRAND_NAME%"},
        {L"接続できませんでした。\n\n設定を確認してください。", L"接続できませんでした。",
         L"\n設定を確認してください。", L""},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        const MessageParts parts = MessageParts::Split(c.text);
        EXPECT_EQ(parts.title, c.title) << c.title;
        EXPECT_EQ(parts.body, c.body) << c.title;
        EXPECT_EQ(parts.link, c.link) << c.title;
    }
}

TEST(MessageParts, AmpersandsDoubled)
{
    EXPECT_EQ(MessageParts::EscapeAmpersands(L"A & B && C&"), L"A && B &&&& C&&");
    EXPECT_EQ(MessageParts::EscapeAmpersands(L"none"), L"none");
}

TEST(MessageParts, OnlyHttpAndHttpsLinksOpen)
{
    const struct {
        const wchar_t* link;
        const char* url; // nullptr: not opened
    } cases[] = {
        {L"https://example.com/help?a=1&b=2", "https://example.com/help?a=1&b=2"},
        {L"http://example.com", "http://example.com"},
        {L"https://example.com/path more words", "https://example.com/path"},
        {L"https://example.com/x\nnext line", "https://example.com/x"},
        {L"https://", nullptr},
        {L"https:///nohost", nullptr},
        {L"https://exa mple.com", "https://exa"},
        {L"https://[::1", nullptr},
        {L"javascript:alert(1)", nullptr},
        {L"file:///etc/passwd", nullptr},
        {L"ftp://example.com", nullptr},
        {L"HTTPS://example.com", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::wstring> url = MessageParts::LinkTarget(c.link);
        if (c.url == nullptr) {
            EXPECT_FALSE(url) << QString::fromWCharArray(c.link).toStdString();
        } else {
            ASSERT_TRUE(url) << c.url;
            EXPECT_EQ(QString::fromStdWString(*url).toStdString(), c.url);
        }
    }
}

} // namespace
