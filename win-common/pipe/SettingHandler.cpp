#include "win-common/pipe/SettingHandler.h"

#include <algorithm>
#include <mutex>

#include "win-common/error/WinErrors.h"
#include "win-common/log/Logger.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SettingMessage.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLCOMMON {

using SVC_UI_PRTCL::SettingItem;

namespace {

bool IsBlank(char c)
{
    return c == ' ';
}

template <class T>
std::optional<SettingHandler::Value> Number(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != sizeof(T)) {
        return std::nullopt;
    }
    uint64_t raw = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return std::optional<SettingHandler::Value>(std::in_place, std::in_place_type<T>, static_cast<T>(raw));
}

template <class T>
void PutNumber(std::vector<uint8_t>& bytes, T value)
{
    const auto raw = static_cast<uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    }
}

bool Differs(const std::optional<SettingHandler::Value>& current, const SettingHandler::Entry& entry)
{
    if (!current) {
        return false;
    }
    if (entry.type == CFG_TYPE_STRING) {
        return entry.snapshot.has_value() && *entry.snapshot != *current;
    }
    // A number or flag without a snapshot is compared with zero.
    return entry.snapshot ? *entry.snapshot != *current
                          : std::visit([](const auto& v) { return v != std::decay_t<decltype(v)>{}; }, *current);
}

} // namespace

SettingHandler::SettingHandler()
{
    Register("Name", &SettingCommon::GetName, &SettingCommon::SetName);
    Register("Pass", &SettingCommon::GetPass, &SettingCommon::SetPass, true);
    Register("HttpUseProxy", &SettingCommon::GetHttpUseProxy, &SettingCommon::SetHttpUseProxy);
    Register("HttpProxyHost", &SettingCommon::GetHttpProxyHost, &SettingCommon::SetHttpProxyHost);
    Register("HttpProxyPort", &SettingCommon::GetHttpProxyPort, &SettingCommon::SetHttpProxyPort);
    Register("HttpUseProxyAuth", &SettingCommon::GetHttpUserProxyAuth, &SettingCommon::SetHttpUserProxyAuth);
    Register("HttpProxyUser", &SettingCommon::GetHttpProxyUser, &SettingCommon::SetHttpProxyUser);
    Register("HttpProxyPass", &SettingCommon::GetHttpProxyPass, &SettingCommon::SetHttpProxyPass, true);
    Register("AppVersion", &SettingCommon::GetAppVersion, &SettingCommon::SetAppVersion);
    Register("EnableAutoUpdate", &SettingCommon::GetEnableAutoUpdate, &SettingCommon::SetEnableAutoUpdate);
}

bool SettingHandler::FileCanHold(const std::string& text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '#' || c == ';';
    });
    return plain && (text.empty() || (!IsBlank(text.front()) && !IsBlank(text.back())));
}

std::vector<uint8_t> SettingHandler::Encode(const Value& value)
{
    std::vector<uint8_t> bytes;
    std::visit(
        [&bytes](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                bytes.assign(v.begin(), v.end());
                bytes.push_back(0);
            } else if constexpr (std::is_same_v<T, bool>) {
                bytes.push_back(v ? 1 : 0);
            } else {
                PutNumber(bytes, v);
            }
        },
        value);
    return bytes;
}

std::optional<SettingHandler::Value> SettingHandler::Decode(CfgItemType type, const std::vector<uint8_t>& bytes)
{
    switch (type) {
    case CFG_TYPE_STRING: {
        const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
        if (end == bytes.end()) {
            return std::nullopt;
        }
        return std::optional<Value>(std::in_place, std::in_place_type<std::string>, bytes.begin(), end);
    }
    case CFG_TYPE_INT32:
        return Number<int32_t>(bytes);
    case CFG_TYPE_UINT32:
        return Number<uint32_t>(bytes);
    case CFG_TYPE_BOOL:
        if (bytes.size() != 1) {
            return std::nullopt;
        }
        return std::optional<Value>(std::in_place, std::in_place_type<bool>, bytes[0] == 1);
    case CFG_TYPE_INT64:
        return Number<int64_t>(bytes);
    }
    return std::nullopt;
}

std::vector<SettingItem> SettingHandler::Collect(SettingCommon& source) const
{
    std::vector<SettingItem> items;
    for (const auto& [name, entry] : m_entries) {
        if (const std::optional<Value> value = entry.getter(source)) {
            items.push_back(SettingItem{name, entry.type, Encode(*value)});
        }
    }
    return items;
}

int32_t SettingHandler::Send(SettingCommon* source, const std::shared_ptr<NamedPipe>& pipe, bool changedOnly)
{
    if (source == nullptr || !pipe) {
        return E_FAIL;
    }
    std::vector<SettingItem> items;
    try {
        if (!changedOnly) {
            items = Collect(*source);
        } else {
            for (const auto& [name, entry] : m_entries) {
                const std::optional<Value> current = entry.getter(*source);
                if (Differs(current, entry)) {
                    items.push_back(SettingItem{name, entry.type, Encode(*current)});
                }
            }
        }
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::SettingHandler::Send"));
        return E_FAIL;
    }
    SVC_UI_PRTCL::SettingMessage message;
    if (!message.SetItems(0, &items)) {
        return E_FAIL;
    }
    return SVC_UI_PRTCL::WriteMessage(message, pipe, true) ? S_OK : E_FAIL;
}

bool SettingHandler::Receive(const SVC_UI_PRTCL::SettingMessage* message, SettingCommon* target)
{
    if (message == nullptr || target == nullptr) {
        return false;
    }
    // Every item is decoded and checked before the first is applied.
    std::vector<std::pair<const Entry*, Value>> values;
    for (const SettingItem& item : message->items) {
        const auto found = m_entries.find(item.key);
        if (found == m_entries.end() || found->second.type != item.kind) {
            continue;
        }
        const Entry& entry = found->second;
        std::optional<Value> value = Decode(entry.type, item.value);
        if (!value) {
            return false;
        }
        const auto* text = std::get_if<std::string>(&*value);
        if (text != nullptr && !entry.encrypted && !FileCanHold(*text)) {
            return false;
        }
        values.emplace_back(&entry, std::move(*value));
    }
    // Applied under the store's lock: no reader and no save sees it half done.
    std::lock_guard guard(target->m_lock);
    for (const auto& [entry, value] : values) {
        entry->setter(*target, value);
    }
    return true;
}

void SettingHandler::TakeSnapshot(SettingCommon& source)
{
    for (auto& [name, entry] : m_entries) {
        entry.snapshot = entry.getter(source);
    }
}

void SettingHandler::RestoreSnapshot(SettingCommon& target)
{
    std::lock_guard guard(target.m_lock);
    for (auto& [name, entry] : m_entries) {
        if (entry.snapshot) {
            entry.setter(target, *entry.snapshot);
        } else if (entry.type == CFG_TYPE_STRING) {
            entry.setter(target, Value(std::string()));
        }
    }
}

} // namespace QLCOMMON
