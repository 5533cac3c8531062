#include "win-common/error/QLException.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

using QLCOMMON::QLException;

TEST(QLException, CutsLongTextsAndAlwaysTerminates)
{
    const struct {
        std::size_t length;
        std::size_t kept;
    } cases[] = {{0, 0}, {1, 1}, {4095, 4095}, {4096, 4095}, {5000, 4095}};
    for (const auto& c : cases) {
        std::wstring text(c.length, L'x');
        if (c.length > 0) {
            text[0] = L'\x3042';
        }
        const QLException e(197, text);
        EXPECT_EQ(std::wcslen(e.GetText()), c.kept) << c.length;
        EXPECT_EQ(std::wstring(e.GetText()), text.substr(0, c.kept)) << c.length;
        EXPECT_EQ(e.GetId(), 197);
    }
}

TEST(QLException, WhatIsAlwaysUnknownException)
{
    try {
        throw QLException(12, L"ログインに失敗しました");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown exception");
    }
}

TEST(QLException, CopyCarriesIdAndWholeText)
{
    QLException copy(0, L"");
    {
        const QLException e(42, L"the server did not answer");
        copy = e;
    }
    EXPECT_EQ(copy.GetId(), 42);
    EXPECT_STREQ(copy.GetText(), L"the server did not answer");
}

} // namespace
