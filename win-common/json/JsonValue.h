#pragma once
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace QLCOMMON {

class JsonObject;

// One JSON value: null, boolean, number (a double), wide string, array or object.
// Objects are held by counted reference, so a nested object is shared by every value
// and wrapper that refers to it; arrays are values and never change once made.
class JsonValue {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    using Array = std::vector<JsonValue>;

    JsonValue() = default;
    explicit JsonValue(bool value) : m_data(value) {}
    explicit JsonValue(double value) : m_data(value) {}
    explicit JsonValue(std::wstring value) : m_data(std::move(value)) {}
    explicit JsonValue(Array values) : m_data(std::make_shared<const Array>(std::move(values))) {}
    explicit JsonValue(std::shared_ptr<JsonObject> object) : m_data(std::move(object)) {}

    Kind GetKind() const { return static_cast<Kind>(m_data.index()); }

    // Each gives the content when the value is of that kind, else null.
    const bool* AsBoolean() const { return std::get_if<bool>(&m_data); }
    const double* AsNumber() const { return std::get_if<double>(&m_data); }
    const std::wstring* AsString() const { return std::get_if<std::wstring>(&m_data); }
    const Array* AsArray() const;
    std::shared_ptr<JsonObject> AsObject() const;

private:
    // In the order of Kind.
    std::variant<std::monostate, bool, double, std::wstring, std::shared_ptr<const Array>, std::shared_ptr<JsonObject>>
        m_data;
};

} // namespace QLCOMMON
