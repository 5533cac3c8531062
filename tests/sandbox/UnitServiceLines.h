#pragma once
// The settings of a unit file's [Service] section, as "Key" to value; a key
// given twice keeps its last value, comments and other sections are skipped.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QLSANDBOX {

class UnitServiceLines {
public:
    // Throws std::runtime_error when the file cannot be read.
    explicit UnitServiceLines(const std::filesystem::path& unit);

    std::optional<std::string> Value(const std::string& key) const;
    bool IsYes(const std::string& key) const;
    // The value split at blanks.
    std::vector<std::string> Words(const std::string& key) const;

private:
    std::map<std::string, std::string> m_values;
};

} // namespace QLSANDBOX
