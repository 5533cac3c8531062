#include "win-common/messages/ErrorMessage.h"

#include "win-common/log/Log.h"
#include "win-common/log/LogHooks.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/ReferenceMessageRow.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

#include <mutex>
#include <span>
#include <utility>

namespace QLCOMMON {
namespace {

MessageText ToText(const ReferenceMessageRow& row)
{
    return MessageText(row.id, row.detail[0], row.detail[1], row.message[0], row.message[1], row.kind);
}

std::map<std::string, MessageEntry> BuildTable(std::span<const ReferenceMessageRow> rows)
{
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
std::string ErrorMessage::s_productCode;
ErrorMessage::Sources ErrorMessage::s_sources;

void ErrorMessage::SetSources(Sources sources)
{
    s_sources = std::move(sources);
}

// The language index as the sources give it now; English without sources or
// for an index that names no language of ours.
uint32_t ErrorMessage::ReadLanguageIndex()
{
    if (!s_sources.languageIndex) {
        return 0;
    }
    const uint32_t index = s_sources.languageIndex();
    return index < 2 ? index : 0;
}

const MessageText* ErrorMessage::Find(const char*& code, int sub)
{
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

std::wstring ErrorMessage::Format(const MessageText* message, const std::wstring& templ, const std::wstring* detail)
{
    static const uint32_t language = ReadLanguageIndex();
    if (message == nullptr) {
        return {};
    }
    const std::wstring& text = templ.empty() ? message->message[language] : templ;
    if (message->kind == MESSAGE_KIND_PLAIN) {
        return text;
    }
    const std::optional<UrlInfo> address =
        s_sources.namedAddress ? s_sources.namedAddress(message->kind) : std::nullopt;
    if (!address) {
        return text;
    }
    if (message->kind == MESSAGE_KIND_CERTIFICATE) {
        std::wstring result = s_messages.at(RC_000_002).text.message[language];
        if (detail != nullptr) {
            result += L'\n';
            result += *detail;
        }
        return result;
    }
    return WinFormat::Format(text, StringUtils::StringToWstring(address->GetHost()), address->GetPort());
}

void ErrorMessage::Merge()
{
    std::lock_guard guard(g_messageLock);
    for (const auto& [code, entry] : s_appMessages) {
        s_messages.insert_or_assign(code, entry);
    }
}

void ErrorMessage::Report(const LogRecord& record, const std::wstring& templ, int sub, int number, bool notify)
{
    std::lock_guard guard(g_messageLock);
    static const uint32_t language = ReadLanguageIndex();
    const char* code = record.messageId;
    const MessageText* message = Find(code, sub);

    if (ErrorHook && code != nullptr && *code != '\0') {
        LogRecord line(record.message.empty() && message != nullptr ? message->detail[language] : record.message);
        const std::string messageId = s_productCode.empty() ? std::string(code) : s_productCode + "-" + code;
        line.SetMessageId(messageId.c_str());
        if (record.itemsInMessage) {
            line.message += L' ';
            line.message += record.items;
        } else {
            line.items = record.items;
        }
        ErrorHook(line.ToString());
    }

    if (NotifyHook && notify) {
        const int shown = number == 0 && message != nullptr ? message->id : number;
        NotifyHook(shown, Format(message, templ, &record.message));
    }
}

void ErrorMessage::Notify(const std::wstring& text, int number)
{
    if (NotifyHook) {
        NotifyHook(number, text);
    }
}

int ErrorMessage::GetText(std::wstring* text, const char* code, int sub, const std::wstring* detail)
{
    std::lock_guard guard(g_messageLock);
    static const uint32_t language = ReadLanguageIndex();
    if (text != nullptr) {
        text->clear();
    }
    const MessageText* message = Find(code, sub);
    if (message == nullptr) {
        return 0;
    }
    if (text != nullptr) {
        *text = Format(message, message->message[language], detail);
    }
    return message->id;
}

} // namespace QLCOMMON
