#include "win-common/log/LogRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using QLCOMMON::LogRecord;

struct ItemCase {
    const char* name;
    std::function<void(LogRecord&)> add;
    std::wstring items;
};

class LogRecordItemTest : public testing::TestWithParam<ItemCase> {};

TEST_P(LogRecordItemTest, WritesValueInItsForm)
{
    LogRecord record;
    GetParam().add(record);
    EXPECT_EQ(record.items, GetParam().items);
}

const char* const kNullText = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Forms, LogRecordItemTest,
    testing::Values(
        ItemCase{"Int", [](LogRecord& r) { r.Add("v", -5); }, L"v : -5"},
        ItemCase{"WideKeyInt", [](LogRecord& r) { r.Add(L"v", -5); }, L"v : -5"},
        ItemCase{"Long", [](LogRecord& r) { r.Add("v", -5L); }, L"v : -5"},
        ItemCase{"Int64", [](LogRecord& r) { r.Add("v", int64_t{-9000000000}); }, L"v : -9000000000"},
        ItemCase{"LongLong", [](LogRecord& r) { r.Add(L"v", -9000000000LL); }, L"v : -9000000000"},
        ItemCase{"UnsignedAllOnes", [](LogRecord& r) { r.Add("v", 0xFFFFFFFFu); }, L"v : 4294967295"},
        ItemCase{"UnsignedLong", [](LogRecord& r) { r.Add(L"v", 4294967295UL); }, L"v : 4294967295"},
        ItemCase{"Uint64", [](LogRecord& r) { r.Add("v", UINT64_MAX); }, L"v : 18446744073709551615"},
        ItemCase{"BoolTrue", [](LogRecord& r) { r.Add("connect_status", true); }, L"connect_status : 1"},
        ItemCase{"BoolFalse", [](LogRecord& r) { r.Add("connect_status", false); }, L"connect_status : 0"},
        ItemCase{"FloatHalf", [](LogRecord& r) { r.Add("v", 0.5f); }, L"v : 0.500000"},
        ItemCase{"FloatNegative", [](LogRecord& r) { r.Add("v", -1234.0625f); }, L"v : -1234.062500"},
        ItemCase{"NullPointer", [](LogRecord& r) { r.Add("this", static_cast<const void*>(nullptr)); },
                 L"this : 0x0000000000000000"},
        ItemCase{"Pointer",
                 // NOLINTNEXTLINE(performance-no-int-to-ptr): a pointer of a known value, never dereferenced
                 [](LogRecord& r) { r.Add("this", reinterpret_cast<int*>(uintptr_t{0xDEADBEEF0})); },
                 L"this : 0x0000000DEADBEEF0"},
        ItemCase{"ThreadId", [](LogRecord& r) { r.Add("thread", LogRecord::ThreadId{6684}); }, L"thread : 0x1A1C"},
        ItemCase{"ErrorNumber", [](LogRecord& r) { r.Add("err", LogRecord::ErrorNumber{12029}); }, L"err : 0x2efd"},
        ItemCase{"ErrorNumberZero", [](LogRecord& r) { r.Add("err", LogRecord::ErrorNumber{0}); }, L"err : 0x0"},
        ItemCase{"WideText", [](LogRecord& r) { r.Add(L"json", std::wstring(L"{\"a\":1}")); }, L"json : \"{\"a\":1}\""},
        ItemCase{"WidePointerText", [](LogRecord& r) { r.Add(L"k", L"v"); }, L"k : \"v\""},
        ItemCase{"NarrowTextUtf8", [](LogRecord& r) { r.Add("user", std::string("\xE5\xA4\xAA\xE9\x83\x8E")); },
                 L"user : \"\u592A\u90CE\""},
        ItemCase{"NarrowLiteral", [](LogRecord& r) { r.Add("uri", "https://x"); }, L"uri : \"https://x\""},
        ItemCase{"NullNarrowText", [](LogRecord& r) { r.Add("k", kNullText); }, L"k : \"\""},
        ItemCase{"Function", [](LogRecord& r) { r.AddFunction("QLCOMMON::Json::Parse"); },
                 L"function : \"QLCOMMON::Json::Parse\""},
        ItemCase{"TwoItems", [](LogRecord& r) { r.Add("a", 1).Add("b", 2); }, L"a : 1\tb : 2"}),
    [](const testing::TestParamInfo<ItemCase>& p) { return std::string(p.param.name); });

struct RenderCase {
    const char* name;
    std::function<LogRecord()> make;
    std::wstring line;
};

class LogRecordRenderTest : public testing::TestWithParam<RenderCase> {};

TEST_P(LogRecordRenderTest, RendersLine)
{
    EXPECT_EQ(GetParam().make().ToString(), GetParam().line);
}

const char kCode[] = "#029-001";
const char kEmptyCode[] = "";

INSTANTIATE_TEST_SUITE_P(
    Lines, LogRecordRenderTest,
    testing::Values(
        RenderCase{"Default", [] { return LogRecord(); }, L"message : \"\""},
        RenderCase{"MessageOnly", [] { return LogRecord("Login failed."); }, L"message : \"Login failed.\""},
        RenderCase{"WideMessage", [] { return LogRecord(std::wstring(L"\u63A5\u7D9A")); },
                   L"message : \"\u63A5\u7D9A\""},
        RenderCase{"CodeAndItems", [] { return LogRecord("x").SetMessageId(kCode).Add("err", 5); },
                   L"messageid : \"#029-001\"\tmessage : \"x\"\terr : 5"},
        RenderCase{"EmptyCode", [] { return LogRecord("x").SetMessageId(kEmptyCode); }, L"message : \"x\""},
        // Quotes stay as they are; control characters never break the line.
        RenderCase{"QuotesKeptControlsEscaped", [] { return LogRecord("say \"hi\"\tnow").Add("q", "a\"b"); },
                   L"message : \"say \"hi\"\\tnow\"\tq : \"a\"b\""},
        RenderCase{"LineBreaksInMessageAndValues",
                   [] {
                       return LogRecord(L"one\r\ntwo")
                           .Add("header", "Content-Type: a\r\nUser-Agent: b")
                           .Add(L"w", std::wstring(L"x\ny"));
                   },
                   L"message : \"one\\r\\ntwo\"\theader : \"Content-Type: a\\r\\nUser-Agent: b\"\tw : \"x\\ny\""},
        RenderCase{"OtherControlsAsHex",
                   [] { return LogRecord(std::wstring(L"\x1b[31m\x7f\x85\x01")).Add("v", std::string("\x1f")); },
                   L"message : \"\\x1B[31m\\x7F\\x85\\x01\"\tv : \"\\x1F\""},
        RenderCase{"TabInsideAValueIsNotASeparator", [] { return LogRecord("m").Add("a", "1\t2").Add("b", 3); },
                   L"message : \"m\"\ta : \"1\\t2\"\tb : 3"},
        RenderCase{"ControlsInTheCode", [] { return LogRecord("x").SetMessageId("#1\n2"); },
                   L"messageid : \"#1\\n2\"\tmessage : \"x\""},
        RenderCase{"UnicodeKept", [] { return LogRecord(std::wstring(L"\u00e9\u63A5")); },
                   L"message : \"\u00e9\u63A5\""},
        RenderCase{"SetMessageReplaces", [] { return LogRecord(L"old").SetMessage("new"); }, L"message : \"new\""}),
    [](const testing::TestParamInfo<RenderCase>& p) { return std::string(p.param.name); });

TEST(LogRecord, SetItemsReplacesItemsAndTakesThemOutOfMessage)
{
    LogRecord record("m");
    record.Add("a", 1).Add("b", 2);
    record.itemsInMessage = true;
    record.SetItems("only : \"this\"");
    EXPECT_EQ(record.items, L"only : \"this\"");
    EXPECT_FALSE(record.itemsInMessage);
    record.Add("c", 3);
    EXPECT_EQ(record.ToString(), L"message : \"m\"\tonly : \"this\"\tc : 3");
}

// A whole items text keeps its TABs as separators, but not its line breaks.
TEST(LogRecord, ItemsGivenWholeKeepTheirSeparatorsOnly)
{
    LogRecord record("m");
    record.SetItems("a : \"1\r\n2\"\tb : 3");
    EXPECT_EQ(record.ToString(), L"message : \"m\"\ta : \"1\\r\\n2\"\tb : 3");
    record.items = L"c : \"\n\"";
    EXPECT_EQ(record.ToString(), L"message : \"m\"\tc : \"\\n\"");
}

TEST(LogRecord, CopiesAreIndependentAndShareTheCode)
{
    LogRecord original = LogRecord("m").SetMessageId(kCode);
    LogRecord copy = original;
    copy.Add("k", 1);
    EXPECT_TRUE(original.items.empty());
    EXPECT_EQ(copy.messageId, kCode); // identity, not an equal text
}

TEST(LogRecord, CurrentThreadIsTheKernelId)
{
    EXPECT_EQ(LogRecord::ThreadId::Current().value, static_cast<uint64_t>(gettid()));
}

// The object and the calling thread, in that order, after the items before.
TEST(LogRecord, CallerItemsNameTheObjectAndTheCallingThread)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a pointer of a known value, never dereferenced
    const void* self = reinterpret_cast<const void*>(uintptr_t{0xDEADBEEF0});
    LogRecord record;
    record.Add("k", 1).AddCaller(self).Add("after", 2);
    wchar_t thread[32];
    swprintf(thread, std::size(thread), L"0x%llX", static_cast<unsigned long long>(gettid()));
    EXPECT_EQ(record.items, L"k : 1\tthis : 0x0000000DEADBEEF0\tthread : " + std::wstring(thread) + L"\tafter : 2");
}

} // namespace
