#include "win-common/json/JsonObject.h"

namespace QLCOMMON {
namespace {

bool ValueReaches(const JsonValue& value, const JsonObject* target)
{
    if (const auto object = value.AsObject()) {
        return object->Reaches(target);
    }
    if (const auto* array = value.AsArray()) {
        for (const JsonValue& element : *array) {
            if (ValueReaches(element, target)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

const JsonValue* JsonObject::Find(const std::wstring& name) const
{
    const auto found = m_members.find(name);
    return found == m_members.end() ? nullptr : &found->second;
}

void JsonObject::Set(const std::wstring& name, JsonValue value)
{
    m_members.insert_or_assign(name, std::move(value));
}

bool JsonObject::Reaches(const JsonObject* target) const
{
    if (this == target) {
        return true;
    }
    for (const auto& member : m_members) {
        if (ValueReaches(member.second, target)) {
            return true;
        }
    }
    return false;
}

} // namespace QLCOMMON
