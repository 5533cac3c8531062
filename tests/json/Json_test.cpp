#include "win-common/json/Json.h"

#include "tests/support/AllocationFailure.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using QLCOMMON::Json;
using QLCOMMON::JsonValue;
using namespace std::string_literals;

Json Parsed(const std::string& text)
{
    Json json;
    EXPECT_TRUE(json.Parse(text.c_str())) << text;
    return json;
}

// Compares as documents, so that member order and spacing do not matter.
nlohmann::json Document(const Json& json)
{
    return nlohmann::json::parse(json.Serialize());
}

TEST(JsonParse, OneObjectParses)
{
    Json json;
    ASSERT_TRUE(json.Parse(R"({"a":1})", -1));
    double a = 0;
    EXPECT_TRUE(json.GetNamedValue(L"a", &a));
    EXPECT_EQ(a, 1.0);
}

TEST(JsonParse, AnythingButOneObjectFailsAndLeavesNoObject)
{
    const std::string texts[] = {"[1,2]", R"("text")",    "5",    "null",      "",
                                 "{",     R"({"a":1} x)", "{}{}", R"({"a":})", "{'a':1}"};
    for (const std::string& text : texts) {
        Json json = Parsed(R"({"kept":true})");
        EXPECT_FALSE(json.Parse(text.c_str())) << text;
        EXPECT_EQ(json.Serialize(), "") << text;
        std::wstring value;
        EXPECT_FALSE(json.GetNamedValue(L"kept", &value)) << text;
    }
}

TEST(JsonParse, NullTextKeepsTheObject)
{
    Json json = Parsed(R"({"a":"b"})");
    EXPECT_FALSE(json.Parse(nullptr));
    std::wstring a;
    EXPECT_TRUE(json.GetNamedValue(L"a", &a));
    EXPECT_EQ(a, L"b");
}

TEST(JsonParse, ExplicitLengthTakesOnlyThePrefix)
{
    const char* text = R"({"a":1}{"b":2})";
    Json json;
    EXPECT_TRUE(json.Parse(text, 7));
    EXPECT_EQ(Document(json), nlohmann::json::parse(R"({"a":1})"));
    EXPECT_FALSE(json.Parse(text, 5));
    EXPECT_FALSE(json.Parse(text, 0));
    EXPECT_FALSE(json.Parse(text, -2));
}

TEST(JsonParse, NestingDeeperThanTheLimitFails)
{
    const auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 1; i < depth; ++i) {
            text += open;
        }
        std::string closing;
        for (int i = 1; i < depth; ++i) {
            closing += close;
        }
        return "{\"x\":" + text + "1" + closing + "}";
    };
    Json json;
    EXPECT_TRUE(json.Parse(nested(Json::MaxDepth, R"({"x":)", "}").c_str()));
    EXPECT_FALSE(json.Parse(nested(Json::MaxDepth + 1, R"({"x":)", "}").c_str()));
    EXPECT_TRUE(json.Parse(nested(Json::MaxDepth, "[", "]").c_str()));
    EXPECT_FALSE(json.Parse(nested(Json::MaxDepth + 1, "[", "]").c_str()));
    EXPECT_FALSE(json.Parse(("{\"x\":" + std::string(1000000, '[')).c_str()));
}

TEST(JsonParse, MalformedUtf8ReadsAsReplacementCharacters)
{
    Json json;
    ASSERT_TRUE(json.Parse("{\"name\":\"a\x80z\"}"));
    std::wstring name;
    EXPECT_TRUE(json.GetNamedValue(L"name", &name));
    EXPECT_EQ(name, L"a\uFFFDz");
}

TEST(JsonSet, EmptyNameChangesNothing)
{
    Json json;
    EXPECT_EQ(&json.SetNamedValue(L"", true), &json);
    EXPECT_EQ(&json.SetNamedValue(L"", L"text"s), &json);
    EXPECT_EQ(json.Serialize(), "{}");
}

TEST(JsonSet, EachFormStoresItsValueAndReplacesAnyKind)
{
    Json nested;
    nested.SetNamedValue(L"inner", true);
    Json json;
    json.SetNamedValue(L"flag", true)
        .SetNamedValue(L"list", std::vector<std::wstring>{L"a", L"\u3042"})
        .SetNamedValue(L"none", std::vector<std::wstring>{})
        .SetNamedValue(L"narrow", "caf\xC3\xA9"s)
        .SetNamedValue(L"cut", "ab\0cd"s)
        .SetNamedValue(L"literal", "plain")
        .SetNamedValue(L"blank", Json::EmptyString{})
        .SetNamedValue(L"wide", L"q\"uote\\"s)
        .SetNamedValue(L"object", nested)
        .SetNamedValue(L"replaced", L"text"s)
        .SetNamedValue(L"replaced", false);
    EXPECT_EQ(Document(json), nlohmann::json::parse(R"({
        "flag": true, "list": ["a", "\u3042"], "none": [], "narrow": "caf\u00e9", "cut": "ab",
        "literal": "plain", "blank": "", "wide": "q\"uote\\", "object": {"inner": true}, "replaced": false})"));
}

TEST(JsonSet, NumbersAndControlCharactersSerialiseAsValidJson)
{
    const Json json = Parsed(R"({"one":1,"half":0.5,"big":1e300,"neg":-7,"ctl":"a\u0001\n\u0000b"})");
    EXPECT_EQ(Document(json),
              nlohmann::json::parse(R"({"one":1,"half":0.5,"big":1e300,"neg":-7,"ctl":"a\u0001\n\u0000b"})"));
    EXPECT_NE(json.Serialize().find("\"one\":1}"), std::string::npos);
}

TEST(JsonGet, NullOutputAbsentNameAndOtherKindsGiveFalseAndLeaveTheOutput)
{
    const Json json = Parsed(R"({"n":2,"s":"text","o":{},"z":null,"b":true,"a":[1]})");
    EXPECT_FALSE(json.GetNamedValue(L"n", static_cast<double*>(nullptr)));
    EXPECT_FALSE(json.GetNamedValue(L"s", static_cast<std::string*>(nullptr)));
    EXPECT_FALSE(json.GetNamedValue(L"s", static_cast<std::wstring*>(nullptr)));
    EXPECT_FALSE(json.GetNamedValue(L"o", static_cast<Json*>(nullptr)));

    const struct {
        std::wstring name;
        bool number, text, object;
    } cases[] = {
        {L"missing", false, false, false}, {L"n", true, false, false},  {L"s", false, true, false},
        {L"o", false, false, true},        {L"z", false, false, false}, {L"b", false, false, false},
        {L"a", false, false, false},
    };
    for (const auto& c : cases) {
        double number = -1;
        std::string narrow = "untouched";
        std::wstring wide = L"untouched";
        Json object = Parsed(R"({"untouched":5})");
        EXPECT_EQ(json.GetNamedValue(c.name, &number), c.number) << c.name;
        EXPECT_EQ(json.GetNamedValue(c.name, &narrow), c.text) << c.name;
        EXPECT_EQ(json.GetNamedValue(c.name, &wide), c.text) << c.name;
        EXPECT_EQ(json.GetNamedValue(c.name, &object), c.object) << c.name;
        if (!c.number) {
            EXPECT_EQ(number, -1) << c.name;
        }
        if (!c.text) {
            EXPECT_EQ(narrow, "untouched") << c.name;
            EXPECT_EQ(wide, L"untouched") << c.name;
        }
        if (!c.object) {
            EXPECT_TRUE(object.GetNamedValue(L"untouched", &number)) << c.name;
        }
    }
}

TEST(JsonGet, EmptyNameIsLookedUp)
{
    const Json json = Parsed(R"({"":"empty"})");
    std::wstring value;
    EXPECT_TRUE(json.GetNamedValue(L"", &value));
    EXPECT_EQ(value, L"empty");
}

TEST(JsonGet, NarrowFormIsUtf8UpToTheFirstZero)
{
    const Json json = Parsed(R"({"jp":"\u3042\ud83d\ude00","zero":"ab\u0000cd"})");
    std::string narrow;
    EXPECT_TRUE(json.GetNamedValue(L"jp", &narrow));
    EXPECT_EQ(narrow, "\xE3\x81\x82\xF0\x9F\x98\x80");
    EXPECT_TRUE(json.GetNamedValue(L"zero", &narrow));
    EXPECT_EQ(narrow, "ab");
    std::wstring wide;
    EXPECT_TRUE(json.GetNamedValue(L"zero", &wide));
    EXPECT_EQ(wide, L"ab\0cd"s);
}

TEST(JsonSharing, NestedObjectReadBackIsTheParentsOwn)
{
    Json body = Parsed(R"({"authData":{"user":"u","password":"secret"},"os":"linux"})");
    const Json logged = body; // NOLINT(performance-unnecessary-copy-initialization): copies share, the subject here
    Json authData;
    ASSERT_TRUE(logged.GetNamedValue(L"authData", &authData));
    authData.SetNamedValue(L"password", Json::EmptyString{});
    EXPECT_EQ(Document(body), nlohmann::json::parse(R"({"authData":{"user":"u","password":""},"os":"linux"})"));
}

TEST(JsonSharing, CopiesAndNestedWrappersSeeLaterChanges)
{
    Json original;
    const Json copy = original;
    Json child;
    original.SetNamedValue(L"child", child);
    child.SetNamedValue(L"late", true);
    original.SetNamedValue(L"later", L"x"s);
    EXPECT_EQ(Document(copy), nlohmann::json::parse(R"({"child":{"late":true},"later":"x"})"));
}

TEST(JsonSharing, AnObjectCannotBeNestedInsideItself)
{
    const QLTEST::LogCapture log;
    Json parent;
    Json child;
    parent.SetNamedValue(L"child", child);
    parent.SetNamedValue(L"self", parent);
    child.SetNamedValue(L"parent", parent);
    Json failed;
    EXPECT_FALSE(failed.Parse("[]"));
    parent.SetNamedValue(L"failed", failed);
    EXPECT_EQ(Document(parent), nlohmann::json::parse(R"({"child":{}})"));
    EXPECT_EQ(log.LinesWith({"level:WARNING", "function : \"QLCOMMON::Json::SetNamedValue\""}).size(), 3u);
}

TEST(JsonKeys, ListsEveryMemberWithoutReplacingEntries)
{
    std::unordered_map<std::wstring, JsonValue> members;
    EXPECT_TRUE(Json().GetKeys(&members));
    EXPECT_TRUE(members.empty());
    EXPECT_FALSE(Json().GetKeys(nullptr));

    const Json json = Parsed(R"({"app":{"linux":{"uri":"u"}},"n":3,"s":"t","z":null})");
    members.emplace(L"n", JsonValue(L"kept"s));
    EXPECT_TRUE(json.GetKeys(&members));
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members.at(L"app").GetKind(), JsonValue::Kind::Object);
    EXPECT_EQ(*members.at(L"n").AsString(), L"kept");
    EXPECT_EQ(*members.at(L"s").AsString(), L"t");
    EXPECT_EQ(members.at(L"z").GetKind(), JsonValue::Kind::Null);
}

TEST(JsonFailures, MemoryExhaustionIsLoggedAndGivesTheFailureResult)
{
    const QLTEST::LogCapture log;
    const std::string big(1 << 16, 'a');
    Json json;
    json.SetNamedValue(L"big", big);
    const std::string text = json.Serialize();
    const std::string bigger = big + "b";
    bool parsed, read, setChanged;
    std::string serialised;
    std::wstring wide = L"untouched";
    {
        const QLTEST::AllocationFailure failing(1 << 15);
        parsed = Json().Parse(text.c_str());
        serialised = json.Serialize();
        read = json.GetNamedValue(L"big", &wide);
        json.SetNamedValue(L"big", bigger);
    }
    std::string after;
    setChanged = json.GetNamedValue(L"big", &after) && after != big;
    EXPECT_FALSE(parsed);
    EXPECT_EQ(serialised, "");
    EXPECT_FALSE(read);
    EXPECT_EQ(wide, L"untouched");
    EXPECT_FALSE(setChanged);
    for (const char* function : {"Parse", "Serialize", "GetNamedValue", "SetNamedValue"}) {
        const std::string item = "function : \"QLCOMMON::Json::" + std::string(function) + "\"";
        EXPECT_EQ(log.LinesWith({"level:WARNING", "std::bad_alloc", item}).size(), 1u) << function;
    }
}

} // namespace
