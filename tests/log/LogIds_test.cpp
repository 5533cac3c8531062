#include "win-common/log/LogIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// One entry of the list as the header writes it.
struct Entry {
    std::string name;
    std::string id;
    int line = 0;
};

// One line of the list, `inline constexpr char <name>[] = "<id>"; // <comment>`,
// taken apart; false when the line has another form.
bool ParseEntry(const std::string& text, Entry& entry)
{
    static const std::string kStart = "inline constexpr char ";
    static const std::string kAssign = "[] = \"";
    const std::size_t nameEnd = text.find(kAssign);
    if (text.rfind(kStart, 0) != 0 || nameEnd == std::string::npos || nameEnd < kStart.size()) {
        return false;
    }
    entry.name = text.substr(kStart.size(), nameEnd - kStart.size());
    const std::size_t idStart = nameEnd + kAssign.size();
    const std::size_t idEnd = text.find('"', idStart);
    if (idEnd == std::string::npos || text.compare(idEnd, 2, "\";") != 0) {
        return false;
    }
    entry.id = text.substr(idStart, idEnd - idStart);
    const std::size_t comment = text.find_first_not_of(' ', idEnd + 2);
    return comment != std::string::npos && comment > idEnd + 2 && text.compare(comment, 3, "// ") == 0 &&
           text.size() > comment + 3 && text[comment + 3] != ' ';
}

// Every constant of the header, read from its text; an entry that does not
// keep the one-line form fails the test.
std::vector<Entry> ReadList()
{
    std::ifstream header(QL_LOG_IDS_HEADER);
    EXPECT_TRUE(header.is_open()) << QL_LOG_IDS_HEADER;
    std::vector<Entry> entries;
    std::string text;
    for (int line = 1; std::getline(header, text); ++line) {
        if (text.rfind("inline constexpr", 0) != 0) {
            continue;
        }
        Entry entry;
        entry.line = line;
        if (ParseEntry(text, entry)) {
            entries.push_back(entry);
        } else {
            ADD_FAILURE() << "line " << line << " is not one constant with its comment: " << text;
        }
    }
    return entries;
}

// The id that a constant's name promises: LOGID_<area>_<number> for
// "ql-client-win-<area>-<number>", LOGID_AGENT_ for "ql-agent-" and
// LOGID_VIEWER_ for "ql-viewer-win-"; empty for a name of another form.
std::string IdNamedBy(const std::string& name)
{
    static const std::string kPrefix = "LOGID_";
    if (name.rfind(kPrefix, 0) != 0) {
        return {};
    }
    std::string rest = name.substr(kPrefix.size());
    std::string product = "client-win";
    const std::pair<std::string, std::string> kinds[] = {{"AGENT_", "agent"}, {"VIEWER_", "viewer-win"}};
    for (const auto& [kind, named] : kinds) {
        if (rest.rfind(kind, 0) == 0) {
            product = named;
            rest = rest.substr(kind.size());
        }
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (rest.size() != 7 || rest[3] != '_' || !std::all_of(rest.begin(), rest.begin() + 3, digit) ||
        !std::all_of(rest.begin() + 4, rest.end(), digit)) {
        return {};
    }
    return "ql-" + product + "-" + rest.substr(0, 3) + "-" + rest.substr(4);
}

TEST(LogIdsTest, EachIdAndNameIsListedOnce)
{
    const std::vector<Entry> entries = ReadList();
    ASSERT_FALSE(entries.empty());
    std::map<std::string, int> ids;
    std::map<std::string, int> names;
    for (const Entry& entry : entries) {
        const auto [id, newId] = ids.emplace(entry.id, entry.line);
        EXPECT_TRUE(newId) << entry.id << " on lines " << id->second << " and " << entry.line;
        const auto [name, newName] = names.emplace(entry.name, entry.line);
        EXPECT_TRUE(newName) << entry.name << " on lines " << name->second << " and " << entry.line;
    }
}

TEST(LogIdsTest, EachNameSaysItsId)
{
    for (const Entry& entry : ReadList()) {
        EXPECT_EQ(IdNamedBy(entry.name), entry.id) << "line " << entry.line;
    }
}

TEST(LogIdsTest, ConstantsHoldTheListedIds)
{
    // The compiled constants are the header's text: a spot check on each group.
    const std::map<std::string, std::string> compiled = {
        {"LOGID_900_001", QLCOMMON::LOGID_900_001},
        {"LOGID_901_001", QLCOMMON::LOGID_901_001},
        {"LOGID_902_003", QLCOMMON::LOGID_902_003},
        {"LOGID_903_005", QLCOMMON::LOGID_903_005},
        {"LOGID_VIEWER_000_002", QLCOMMON::LOGID_VIEWER_000_002},
        {"LOGID_AGENT_030_001", QLCOMMON::LOGID_AGENT_030_001},
    };
    std::map<std::string, std::string> listed;
    for (const Entry& entry : ReadList()) {
        listed[entry.name] = entry.id;
    }
    for (const auto& [name, id] : compiled) {
        EXPECT_EQ(listed[name], id) << name;
    }
}

} // namespace
