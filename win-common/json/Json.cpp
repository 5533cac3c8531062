#include "win-common/json/Json.h"

#include "win-common/json/JsonObject.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"
#include "win-common/text/UnicodeCodec.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace QLCOMMON {
namespace {

void LogCaught(const char* function, const std::exception& e)
{
    Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction(function));
}

std::wstring UpToFirstZero(std::wstring text)
{
    text.resize(std::wcslen(text.c_str()));
    return text;
}

// Builds our object model from the parser's events. Only an object is accepted at the
// top, and containers nested deeper than the limit stop the parse.
class ModelBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::shared_ptr<JsonObject> TakeRoot() { return std::move(m_root); }

    bool null() override { return Put(JsonValue()); }
    bool boolean(bool value) override { return Put(JsonValue(value)); }
    bool number_integer(number_integer_t value) override { return Put(JsonValue(static_cast<double>(value))); }
    bool number_unsigned(number_unsigned_t value) override { return Put(JsonValue(static_cast<double>(value))); }
    bool number_float(number_float_t value, const string_t&) override { return Put(JsonValue(value)); }
    bool string(string_t& value) override { return Put(JsonValue(UnicodeCodec::FromUtf8(value))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override
    {
        auto object = std::make_shared<JsonObject>();
        if (m_stack.empty()) {
            m_root = object;
        } else if (!Put(JsonValue(object))) {
            return false;
        }
        return Push(Frame{object, {}, {}});
    }
    bool key(string_t& name) override
    {
        m_stack.back().key = UnicodeCodec::FromUtf8(name);
        return true;
    }
    bool end_object() override
    {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return !m_stack.empty() && Push(Frame{nullptr, {}, {}}); }
    bool end_array() override
    {
        JsonValue::Array elements = std::move(m_stack.back().elements);
        m_stack.pop_back();
        return Put(JsonValue(std::move(elements)));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Frame {
        std::shared_ptr<JsonObject> object; // null for an array
        std::wstring key;
        JsonValue::Array elements;
    };

    bool Push(Frame frame)
    {
        if (m_stack.size() >= static_cast<std::size_t>(Json::MaxDepth)) {
            return false;
        }
        m_stack.push_back(std::move(frame));
        return true;
    }
    // A value outside every container is a top level that is not an object.
    bool Put(JsonValue value)
    {
        if (m_stack.empty()) {
            return false;
        }
        Frame& frame = m_stack.back();
        if (frame.object) {
            frame.object->Set(frame.key, std::move(value));
        } else {
            frame.elements.push_back(std::move(value));
        }
        return true;
    }

    std::shared_ptr<JsonObject> m_root;
    std::vector<Frame> m_stack;
};

nlohmann::json ToDocument(const JsonValue& value, int depth)
{
    switch (value.GetKind()) {
    case JsonValue::Kind::Null:
        return nullptr;
    case JsonValue::Kind::Boolean:
        return *value.AsBoolean();
    case JsonValue::Kind::Number: {
        // Whole numbers read as integers, as they were most likely written.
        const double number = *value.AsNumber();
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
            return static_cast<int64_t>(number);
        }
        return number;
    }
    case JsonValue::Kind::String:
        return UnicodeCodec::ToUtf8(*value.AsString());
    default:
        break;
    }
    if (depth >= Json::MaxDepth) {
        throw std::length_error("JSON nesting deeper than the limit");
    }
    if (const auto* array = value.AsArray()) {
        nlohmann::json out = nlohmann::json::array();
        for (const JsonValue& element : *array) {
            out.push_back(ToDocument(element, depth + 1));
        }
        return out;
    }
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, member] : value.AsObject()->GetMembers()) {
        out[UnicodeCodec::ToUtf8(name)] = ToDocument(member, depth + 1);
    }
    return out;
}

} // namespace

Json::Json() : m_object(std::make_shared<JsonObject>())
{
}

bool Json::Parse(const char* text, int length)
{
    if (text == nullptr) {
        return false;
    }
    try {
        m_object.reset();
        if (length < -1) {
            return false;
        }
        const std::string_view raw =
            length == -1 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(length));
        // Malformed UTF-8 is read as U+FFFD rather than failing the text.
        const std::string clean = UnicodeCodec::ToUtf8(UnicodeCodec::FromUtf8(raw));
        ModelBuilder builder;
        if (!nlohmann::json::sax_parse(clean.begin(), clean.end(), &builder)) {
            return false;
        }
        m_object = builder.TakeRoot();
        return m_object != nullptr;
    } catch (const std::exception& e) {
        m_object.reset();
        LogCaught("QLCOMMON::Json::Parse", e);
        return false;
    }
}

std::string Json::Serialize() const
{
    if (!m_object) {
        return {};
    }
    try {
        return ToDocument(JsonValue(m_object), 0).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception& e) {
        LogCaught("QLCOMMON::Json::Serialize", e);
        return {};
    }
}

template <class MakeValue>
Json& Json::SetMember(const std::wstring& name, MakeValue&& makeValue)
{
    if (name.empty() || !m_object) {
        return *this;
    }
    try {
        m_object->Set(name, makeValue());
    } catch (const std::exception& e) {
        LogCaught("QLCOMMON::Json::SetNamedValue", e);
    }
    return *this;
}

Json& Json::SetBoolean(const std::wstring& name, bool value)
{
    return SetMember(name, [&] { return JsonValue(value); });
}

Json& Json::SetNamedValue(const std::wstring& name, const std::vector<std::wstring>& values)
{
    return SetMember(name, [&] {
        JsonValue::Array elements;
        elements.reserve(values.size());
        for (const std::wstring& value : values) {
            elements.emplace_back(value);
        }
        return JsonValue(std::move(elements));
    });
}

Json& Json::SetNamedValue(const std::wstring& name, const std::string& utf8)
{
    return SetMember(name, [&] { return JsonValue(UpToFirstZero(UnicodeCodec::FromUtf8(utf8))); });
}

Json& Json::SetNamedValue(const std::wstring& name, EmptyString)
{
    return SetMember(name, [] { return JsonValue(std::wstring()); });
}

Json& Json::SetNamedValue(const std::wstring& name, const std::wstring& value)
{
    return SetMember(name, [&] { return JsonValue(value); });
}

Json& Json::SetNamedValue(const std::wstring& name, const Json& value)
{
    return SetMember(name, [&] {
        if (!value.m_object) {
            throw std::invalid_argument("the nested JSON wrapper holds no object");
        }
        if (value.m_object->Reaches(m_object.get())) {
            throw std::invalid_argument("a JSON object cannot be nested inside itself");
        }
        return JsonValue(value.m_object);
    });
}

template <class Read>
bool Json::GetMember(const std::wstring& name, const void* output, Read&& read) const
{
    if (output == nullptr || !m_object) {
        return false;
    }
    try {
        const JsonValue* member = m_object->Find(name);
        return member != nullptr && read(*member);
    } catch (const std::exception& e) {
        LogCaught("QLCOMMON::Json::GetNamedValue", e);
        return false;
    }
}

bool Json::GetNamedValue(const std::wstring& name, double* value) const
{
    return GetMember(name, value, [&](const JsonValue& member) {
        const double* number = member.AsNumber();
        if (number) {
            *value = *number;
        }
        return number != nullptr;
    });
}

bool Json::GetNamedValue(const std::wstring& name, std::string* value) const
{
    return GetMember(name, value, [&](const JsonValue& member) {
        const std::wstring* text = member.AsString();
        if (text) {
            *value = UnicodeCodec::ToUtf8(std::wstring_view(text->c_str()));
        }
        return text != nullptr;
    });
}

bool Json::GetNamedValue(const std::wstring& name, std::wstring* value) const
{
    return GetMember(name, value, [&](const JsonValue& member) {
        const std::wstring* text = member.AsString();
        if (text) {
            *value = *text;
        }
        return text != nullptr;
    });
}

bool Json::GetNamedValue(const std::wstring& name, Json* value) const
{
    return GetMember(name, value, [&](const JsonValue& member) {
        auto object = member.AsObject();
        if (!object) {
            return false;
        }
        value->m_object = std::move(object);
        return true;
    });
}

bool Json::GetKeys(std::unordered_map<std::wstring, JsonValue>* members) const
{
    if (members == nullptr) {
        return false;
    }
    if (m_object) {
        for (const auto& member : m_object->GetMembers()) {
            members->emplace(member.first, member.second);
        }
    }
    return true;
}

} // namespace QLCOMMON
