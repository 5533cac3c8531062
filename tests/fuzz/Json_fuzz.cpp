// Feeds arbitrary bytes as JSON text to the wrapper, as the servers' answers
// reach it: a text it takes is walked member by member to every depth, and its
// serialised form must parse again to the very same text.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "tests/fuzz/support/FuzzScratch.h"
#include "win-common/json/Json.h"
#include "win-common/json/JsonObject.h"
#include "win-common/json/JsonValue.h"

namespace {

using namespace QLCOMMON;

void Walk(const JsonValue& value, int depth);

void WalkObject(const JsonObject& object, int depth)
{
    for (const auto& [name, member] : object.GetMembers()) {
        if (object.Find(name) != &member) {
            std::abort();
        }
        Walk(member, depth + 1);
    }
}

void Walk(const JsonValue& value, int depth)
{
    if (depth > Json::MaxDepth + 1) {
        // Parse refuses what is nested deeper.
        std::abort();
    }
    switch (value.GetKind()) {
    case JsonValue::Kind::Array:
        for (const JsonValue& element : *value.AsArray()) {
            Walk(element, depth + 1);
        }
        break;
    case JsonValue::Kind::Object:
        WalkObject(*value.AsObject(), depth);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLFUZZ::FuzzScratch::StartLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > INT_MAX) {
        return 0;
    }
    Json json;
    if (!json.Parse(reinterpret_cast<const char*>(data), static_cast<int>(size))) {
        return 0;
    }
    std::unordered_map<std::wstring, JsonValue> members;
    if (!json.GetKeys(&members)) {
        std::abort();
    }
    for (const auto& [name, member] : members) {
        Walk(member, 1);
        // Every kind of read of every member answers without throwing.
        double number = 0;
        std::string utf8;
        std::wstring wide;
        Json nested;
        json.GetNamedValue(name, &number);
        json.GetNamedValue(name, &utf8);
        json.GetNamedValue(name, &wide);
        json.GetNamedValue(name, &nested);
    }

    const std::string text = json.Serialize();
    if (text.empty() || text.size() > INT_MAX) {
        std::abort();
    }
    Json again;
    if (!again.Parse(text.data(), static_cast<int>(text.size())) || again.Serialize() != text) {
        std::abort();
    }
    return 0;
}
