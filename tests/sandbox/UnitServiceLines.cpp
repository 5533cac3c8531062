#include "tests/sandbox/UnitServiceLines.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace QLSANDBOX {

UnitServiceLines::UnitServiceLines(const std::filesystem::path& unit)
{
    std::ifstream in(unit);
    if (!in) {
        throw std::runtime_error("cannot read " + unit.string());
    }
    bool inService = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            inService = line == "[Service]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inService && equals != std::string::npos) {
            m_values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
}

std::optional<std::string> UnitServiceLines::Value(const std::string& key) const
{
    const auto found = m_values.find(key);
    return found == m_values.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool UnitServiceLines::IsYes(const std::string& key) const
{
    const std::optional<std::string> value = Value(key);
    return value && (*value == "yes" || *value == "true" || *value == "1" || *value == "on");
}

std::vector<std::string> UnitServiceLines::Words(const std::string& key) const
{
    std::vector<std::string> words;
    std::stringstream text(Value(key).value_or(""));
    for (std::string word; text >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace QLSANDBOX
