#include "win-common/json/JsonValue.h"

#include "win-common/json/JsonObject.h"

namespace QLCOMMON {

const JsonValue::Array* JsonValue::AsArray() const
{
    const auto* array = std::get_if<std::shared_ptr<const Array>>(&m_data);
    return array ? array->get() : nullptr;
}

std::shared_ptr<JsonObject> JsonValue::AsObject() const
{
    const auto* object = std::get_if<std::shared_ptr<JsonObject>>(&m_data);
    return object ? *object : nullptr;
}

} // namespace QLCOMMON
