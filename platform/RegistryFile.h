#pragma once
// The contents of one registry store file: keys, each with typed values, and
// their text form, which reads like a .reg export:
//   [SYSTEM\CurrentControlSet\Control\Terminal Server]
//   "fDenyTSConnections"=dword:00000000
//   "Name"=hex(1):61,00,00,00
//   @=hex(3):
// Keys are paths of names joined by backslashes; key and value names compare
// without regard to ASCII case and keep the case they were created with; the
// empty value name ("@") is the key's default value. A value is a Windows type
// number and its raw bytes (text as UTF-16LE, numbers little-endian), as the
// registry hands them out.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace QLPLATFORM {

class RegistryFile {
public:
    // Windows value type numbers.
    static constexpr uint32_t TYPE_SZ = 1;
    static constexpr uint32_t TYPE_BINARY = 3;
    static constexpr uint32_t TYPE_DWORD = 4;
    static constexpr uint32_t TYPE_QWORD = 11;

    struct Value {
        uint32_t type = TYPE_BINARY;
        std::vector<uint8_t> data;
    };

    // A REG_DWORD value: four bytes, little-endian.
    static Value Dword(uint32_t number);

    // Names that the text form can hold: a key is one or more non-empty names
    // joined by single backslashes; no name holds a control character.
    static bool IsValidKey(const std::string& key);
    static bool IsValidValueName(const std::string& name);

    // Replaces the contents by those of the text; false (contents unchanged)
    // for a text that is not in the form above.
    bool Parse(const std::string& text);
    std::string Serialize() const;

    bool HasKey(const std::string& key) const;
    // Null when the key or the value is missing.
    const Value* Find(const std::string& key, const std::string& name) const;
    // False, changing nothing, when the key is missing.
    bool Set(const std::string& key, const std::string& name, const Value& value);
    // Adds the key and its missing parents; false when all were there already.
    bool CreateKey(const std::string& key);
    // Removes the key and every key below it; false when the key is missing.
    bool DeleteKey(const std::string& key);

private:
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Values = std::map<std::string, Value, NoCaseLess>;

    std::map<std::string, Values, NoCaseLess> m_keys;
};

} // namespace QLPLATFORM
