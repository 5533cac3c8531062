#include "platform/RegistryFile.h"

#include <algorithm>
#include <optional>

#include "platform/AsciiText.h"

namespace QLPLATFORM {

namespace {

const char kHeader[] = "; tv_agent registry store\n";
const char kHexDigits[] = "0123456789abcdef";

bool HasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// A whole text of 1 to `maxDigits` hexadecimal digits.
std::optional<uint32_t> ParseHex(const std::string& text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char c : AsciiText::Lower(text)) {
        const char* digit = std::find(kHexDigits, kHexDigits + 16, c);
        if (digit == kHexDigits + 16) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint32_t>(digit - kHexDigits);
    }
    return value;
}

// "dword:0000000a", "hex:01,02" or "hex(b):01,00,00,00,00,00,00,00".
std::optional<RegistryFile::Value> ParseData(const std::string& text)
{
    RegistryFile::Value value;
    if (AsciiText::StartsWithNoCase(text, "dword:")) {
        const auto number = ParseHex(text.substr(6), 8);
        if (!number) {
            return std::nullopt;
        }
        return RegistryFile::Dword(*number);
    }
    std::string list;
    if (AsciiText::StartsWithNoCase(text, "hex:")) {
        value.type = RegistryFile::TYPE_BINARY;
        list = text.substr(4);
    } else if (AsciiText::StartsWithNoCase(text, "hex(")) {
        const size_t close = text.find("):");
        const auto type = close == std::string::npos ? std::nullopt : ParseHex(text.substr(4, close - 4), 8);
        if (!type) {
            return std::nullopt;
        }
        value.type = *type;
        list = text.substr(close + 2);
    } else {
        return std::nullopt;
    }
    if (AsciiText::Trim(list).empty()) {
        return value;
    }
    size_t start = 0;
    for (;;) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const auto byte = ParseHex(AsciiText::Trim(list.substr(start, comma - start)), 2);
        if (!byte) {
            return std::nullopt;
        }
        value.data.push_back(static_cast<uint8_t>(*byte));
        if (comma == list.size()) {
            return value;
        }
        start = comma + 1;
    }
}

// `"name"=data` or `@=data`: the value's name and where its data begins.
std::optional<std::pair<std::string, size_t>> ParseValueName(const std::string& line)
{
    std::string name;
    size_t pos = 1;
    if (line[0] == '"') {
        bool closed = false;
        while (pos < line.size() && !closed) {
            if (line[pos] == '\\' && pos + 1 < line.size()) {
                name.push_back(line[pos + 1]);
                pos += 2;
            } else if (line[pos] == '"') {
                closed = true;
                ++pos;
            } else {
                name.push_back(line[pos++]);
            }
        }
        if (!closed) {
            return std::nullopt;
        }
    } else if (line[0] != '@') {
        return std::nullopt;
    }
    pos = std::min(line.find_first_not_of(" \t", pos), line.size());
    if (pos == line.size() || line[pos] != '=') {
        return std::nullopt;
    }
    return std::make_pair(name, pos + 1);
}

std::string QuotedName(const std::string& name)
{
    if (name.empty()) {
        return "@";
    }
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    return quoted + "\"";
}

std::string HexByte(uint32_t byte)
{
    return {kHexDigits[(byte >> 4) & 0xF], kHexDigits[byte & 0xF]};
}

std::string DataText(const RegistryFile::Value& value)
{
    if (value.type == RegistryFile::TYPE_DWORD && value.data.size() == 4) {
        std::string text = "dword:";
        for (int i = 3; i >= 0; --i) {
            text += HexByte(value.data[static_cast<size_t>(i)]);
        }
        return text;
    }
    std::string type;
    for (uint32_t rest = value.type; rest != 0 || type.empty(); rest >>= 4) {
        type.insert(type.begin(), kHexDigits[rest & 0xF]);
    }
    std::string text = "hex(" + type + "):";
    for (size_t i = 0; i < value.data.size(); ++i) {
        text += (i == 0 ? "" : ",") + HexByte(value.data[i]);
    }
    return text;
}

} // namespace

bool RegistryFile::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return AsciiText::LessNoCase(a, b);
}

RegistryFile::Value RegistryFile::Dword(uint32_t number)
{
    Value value;
    value.type = TYPE_DWORD;
    for (int shift = 0; shift < 32; shift += 8) {
        value.data.push_back(static_cast<uint8_t>(number >> shift));
    }
    return value;
}

bool RegistryFile::IsValidKey(const std::string& key)
{
    if (key.empty() || HasControlCharacter(key) || key.front() == '\\' || key.back() == '\\') {
        return false;
    }
    return key.find("\\\\") == std::string::npos;
}

bool RegistryFile::IsValidValueName(const std::string& name)
{
    return !HasControlCharacter(name);
}

bool RegistryFile::Parse(const std::string& text)
{
    RegistryFile parsed;
    Values* current = nullptr;
    for (const std::string& raw : AsciiText::Lines(text)) {
        const std::string line = AsciiText::Trim(raw);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            const std::string key = line.substr(1, line.size() - 2);
            if (!IsValidKey(key)) {
                return false;
            }
            parsed.CreateKey(key);
            current = &parsed.m_keys.find(key)->second;
            continue;
        }
        const auto name = ParseValueName(line);
        const auto value = name ? ParseData(AsciiText::Trim(line.substr(name->second))) : std::nullopt;
        if (current == nullptr || !value || !IsValidValueName(name->first)) {
            return false;
        }
        (*current)[name->first] = *value;
    }
    m_keys = std::move(parsed.m_keys);
    return true;
}

std::string RegistryFile::Serialize() const
{
    std::string text = kHeader;
    for (const auto& [key, values] : m_keys) {
        text += "\n[" + key + "]\n";
        for (const auto& [name, value] : values) {
            text += QuotedName(name) + "=" + DataText(value) + "\n";
        }
    }
    return text;
}

bool RegistryFile::HasKey(const std::string& key) const
{
    return m_keys.count(key) != 0;
}

const RegistryFile::Value* RegistryFile::Find(const std::string& key, const std::string& name) const
{
    const auto k = m_keys.find(key);
    if (k == m_keys.end()) {
        return nullptr;
    }
    const auto v = k->second.find(name);
    return v == k->second.end() ? nullptr : &v->second;
}

bool RegistryFile::Set(const std::string& key, const std::string& name, const Value& value)
{
    const auto k = m_keys.find(key);
    if (k == m_keys.end()) {
        return false;
    }
    k->second[name] = value;
    return true;
}

bool RegistryFile::CreateKey(const std::string& key)
{
    bool added = false;
    for (size_t end = key.find('\\');; end = key.find('\\', end + 1)) {
        added |= m_keys.emplace(key.substr(0, end), Values{}).second;
        if (end == std::string::npos) {
            return added;
        }
    }
}

bool RegistryFile::DeleteKey(const std::string& key)
{
    if (!HasKey(key)) {
        return false;
    }
    const std::string below = key + "\\";
    for (auto k = m_keys.begin(); k != m_keys.end();) {
        const bool remove = AsciiText::EqualNoCase(k->first, key) || AsciiText::StartsWithNoCase(k->first, below);
        k = remove ? m_keys.erase(k) : std::next(k);
    }
    return true;
}

} // namespace QLPLATFORM
