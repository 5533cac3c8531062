#pragma once
#include "win-common/json/JsonValue.h"

#include <concepts>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace QLCOMMON {

class JsonObject;

// A counted reference to one JSON object. Copies share the object; nested objects are
// shared with their parent both ways: setting a member from a wrapper stores that
// wrapper's object itself, and reading a nested object makes the wrapper refer to it,
// so changes made through either show in the parent's text. Not synchronised: one
// thread at a time uses an object and every wrapper that shares it.
//
// No operation throws into its caller: reads of an absent member or of another kind
// give false, and standard exceptions are logged and turned into the failure result.
class Json {
public:
    // Containers nested deeper than this make a text fail to parse (and an object
    // built that deep fail to serialise), so hostile input cannot exhaust the stack.
    static constexpr int MaxDepth = 64;

    // The value of the blanking form of SetNamedValue: the empty JSON string.
    struct EmptyString {};

    // A new, empty object.
    Json();

    // True when the text (UTF-8, length -1: up to the terminating zero) is one JSON
    // object, which the wrapper then holds. A null text changes nothing; any other
    // failure leaves the wrapper without an object.
    bool Parse(const char* text, int length = -1);
    // The object as UTF-8 JSON text; empty without an object or on failure.
    std::string Serialize() const;

    // Each form adds the member or replaces its value, of whatever kind; an empty name
    // changes nothing. The wrapper is returned so that calls chain.
    template <std::same_as<bool> Bool>
    Json& SetNamedValue(const std::wstring& name, Bool value)
    {
        return SetBoolean(name, value);
    }
    Json& SetNamedValue(const std::wstring& name, const std::vector<std::wstring>& values);
    // Stored up to the first zero character.
    Json& SetNamedValue(const std::wstring& name, const std::string& utf8);
    Json& SetNamedValue(const std::wstring& name, EmptyString);
    Json& SetNamedValue(const std::wstring& name, const std::wstring& value);
    // Stores the other wrapper's object itself; refused (and logged) when that would
    // put an object inside itself.
    Json& SetNamedValue(const std::wstring& name, const Json& value);

    // False for a null output, an absent member or a member of another kind (JSON null
    // included); the output is then unchanged.
    bool GetNamedValue(const std::wstring& name, double* value) const;
    // In UTF-8, up to the first zero character.
    bool GetNamedValue(const std::wstring& name, std::string* value) const;
    bool GetNamedValue(const std::wstring& name, std::wstring* value) const;
    // The output wrapper then refers to the member's object itself.
    bool GetNamedValue(const std::wstring& name, Json* value) const;

    // Inserts every member; names already in the map keep their entry.
    bool GetKeys(std::unordered_map<std::wstring, JsonValue>* members) const;

private:
    Json& SetBoolean(const std::wstring& name, bool value);
    template <class MakeValue>
    Json& SetMember(const std::wstring& name, MakeValue&& makeValue);
    template <class Read>
    bool GetMember(const std::wstring& name, const void* output, Read&& read) const;

    std::shared_ptr<JsonObject> m_object;
};

} // namespace QLCOMMON
