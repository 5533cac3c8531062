#include "messages/ErrorMessage.h"

#include "messages/ReferenceMessageRow.h"

#include <span>

namespace QLCOMMON {
namespace {

MessageText ToText(const ReferenceMessageRow& row) {
    return MessageText(row.id, row.detail[0], row.detail[1], row.message[0], row.message[1], row.kind);
}

std::map<std::string, MessageEntry> BuildTable(std::span<const ReferenceMessageRow> rows) {
    std::map<std::string, MessageEntry> table;
    MessageEntry* current = nullptr;
    for (const ReferenceMessageRow& row : rows) {
        if (row.code != nullptr) {
            current = &table.insert_or_assign(row.code, MessageEntry(row.aliasCode, ToText(row))).first->second;
        } else if (current != nullptr) {
            current->sub.insert_or_assign(row.sub, ToText(row));
        }
    }
    return table;
}

} // namespace

std::map<std::string, MessageEntry> ErrorMessage::s_messages = BuildTable(kRegistryMessageRows);
std::map<std::string, MessageEntry> ErrorMessage::s_appMessages = BuildTable(kAppMessageRows);

const MessageText* ErrorMessage::Find(const char*& code, int sub) {
    if (code == nullptr) {
        return nullptr;
    }
    const auto row = s_messages.find(code);
    if (row == s_messages.end()) {
        return nullptr;
    }
    const MessageEntry& entry = row->second;
    const MessageText* text = &entry.text;
    if (sub != 0) {
        if (const auto refined = entry.sub.find(sub); refined != entry.sub.end()) {
            text = &refined->second;
        }
    }
    if (entry.aliasCode != nullptr) {
        code = entry.aliasCode;
    }
    if (*code == '#') {
        ++code;
    }
    return text;
}

void ErrorMessage::Merge() {
    for (const auto& [code, entry] : s_appMessages) {
        s_messages.insert_or_assign(code, entry);
    }
}

} // namespace QLCOMMON
