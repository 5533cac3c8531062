#pragma once
#include "win-common/json/JsonValue.h"

#include <map>
#include <string>

namespace QLCOMMON {

// The members of one JSON object, by name. Shared through JsonValue and Json.
class JsonObject {
public:
    using Members = std::map<std::wstring, JsonValue>;

    // The member's value, or null when no member has that name.
    const JsonValue* Find(const std::wstring& name) const;
    // Adds the member, or replaces the value of the member of that name.
    void Set(const std::wstring& name, JsonValue value);
    const Members& GetMembers() const { return m_members; }
    // True when this object is the target or holds it at any depth.
    bool Reaches(const JsonObject* target) const;

private:
    Members m_members;
};

} // namespace QLCOMMON
