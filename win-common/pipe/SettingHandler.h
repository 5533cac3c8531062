#pragma once
// The settings exchange between the service and the tray program: a table from
// a setting's exchange name to its type and to a getter and a setter of the
// settings object. Send turns a settings object into one settings message on a
// pipe; Receive applies the items of a received settings message to a settings
// object. The tables are built in the constructors and only read afterwards, so
// one handler serves any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "win-common/pipe/SettingItem.h"
#include "win-common/settings/CfgItemType.h"
#include "win-common/settings/SettingCommon.h"

namespace QLCOMMON {

class NamedPipe;

namespace SVC_UI_PRTCL {
class SettingMessage;
}

class SettingHandler {
public:
    using Value = std::variant<std::string, int32_t, uint32_t, bool, int64_t>;

    struct Entry {
        CfgItemType type = CFG_TYPE_STRING;
        // False when the object refused the value; none from the getter when the
        // object is not of the class the entry was registered for.
        std::function<bool(SettingCommon&, const Value&)> setter;
        std::function<std::optional<Value>(SettingCommon&)> getter;
        // Stored encrypted in the settings file, so any text fits.
        bool encrypted = false;
        std::optional<Value> snapshot;
    };

    // The common table.
    SettingHandler();

    // Writes every setting of the table (with changedOnly, only those that differ
    // from the snapshot; a text without a snapshot is not sent) as one settings
    // message with result 0, without waiting for it to go. S_OK when the message
    // was written, E_FAIL otherwise.
    int32_t Send(SettingCommon* source, const std::shared_ptr<NamedPipe>& pipe, bool changedOnly);

    // Applies the items of the message to the target, as a whole or not at all,
    // under the target's lock. Items whose name has no entry, or whose kind is
    // not the entry's type, are passed over. The message is refused (false,
    // nothing applied) when an item's value is not as long as its type says, or
    // when a text that the settings file keeps as it stands holds what the file
    // cannot give back (see FileCanHold). False also for a null message or target.
    bool Receive(const SVC_UI_PRTCL::SettingMessage* message, SettingCommon* target);

    // The items Send would write for every setting of the source.
    std::vector<SVC_UI_PRTCL::SettingItem> Collect(SettingCommon& source) const;

    // The tray's edit: every entry's current value is kept, and put back after a
    // cancelled or refused change (a text without a snapshot as the empty text).
    void TakeSnapshot(SettingCommon& source);
    void RestoreSnapshot(SettingCommon& target);

    // Whether the settings file keeps the text as it stands and gives it back
    // unchanged: no control character (a line break would end the line), no "#"
    // or ";" (a comment would begin), no blank at either end (reading trims it).
    static bool FileCanHold(const std::string& text);

    // The value bytes of an item: text as UTF-8 and one zero byte, numbers
    // little-endian, bool as one byte 1 or 0. Decode takes text up to its first
    // zero byte and needs the number widths exactly; none otherwise.
    static std::vector<uint8_t> Encode(const Value& value);
    static std::optional<Value> Decode(CfgItemType type, const std::vector<uint8_t>& bytes);

    const std::map<std::string, Entry>& Entries() const { return m_entries; }

protected:
    // The items of each end's own store class (the service's settings or the
    // tray program's), and the proxy items of the common store.
    template <class Store>
    void RegisterStoreItems()
    {
        Register("AutoLogin", &Store::GetAutoLogin, &Store::SetAutoLogin);
        Register("UseDisplayName", &Store::GetUseDisplayName, &Store::SetUseDisplayName);
        Register("DisplayName", &Store::GetDisplayName, &Store::SetDisplayName);
        Register("GroupName", &Store::GetGroupName, &Store::SetGroupName);
        Register("HttpUseAutoProxySetup", &SettingCommon::GetHttpUseAutoProxySetup,
                 &SettingCommon::SetHttpUseAutoProxySetup);
        Register("HttpAutoConfigUri", &SettingCommon::GetHttpAutoConfigUri, &SettingCommon::SetHttpAutoConfigUri);
        Register("HttpProxyAddress", &SettingCommon::GetHttpProxyAddress, &SettingCommon::SetHttpProxyAddress);
        Register("HttpUseManualProxySetup", &SettingCommon::GetHttpUseManualProxySetup,
                 &SettingCommon::SetHttpUseManualProxySetup);
    }

    // Adds an entry with the store class's accessors; a name already present
    // keeps its entry.
    template <class Store, class T, class SetResult, class SetArg>
    void Register(const std::string& name, T (Store::*get)(), SetResult (Store::*set)(SetArg), bool encrypted = false)
    {
        Entry entry;
        entry.type = TypeOf<T>();
        entry.encrypted = encrypted;
        entry.getter = [get](SettingCommon& object) -> std::optional<Value> {
            auto* store = dynamic_cast<Store*>(&object);
            if (store == nullptr) {
                return std::nullopt;
            }
            return std::optional<Value>(std::in_place, std::in_place_type<T>, (store->*get)());
        };
        entry.setter = [set](SettingCommon& object, const Value& value) -> bool {
            auto* store = dynamic_cast<Store*>(&object);
            const T* typed = std::get_if<T>(&value);
            if (store == nullptr || typed == nullptr) {
                return false;
            }
            if constexpr (std::is_same_v<SetResult, bool>) {
                return (store->*set)(*typed);
            } else {
                (store->*set)(*typed);
                return true;
            }
        };
        m_entries.emplace(name, std::move(entry));
    }

private:
    template <class T>
    static constexpr CfgItemType TypeOf()
    {
        if constexpr (std::is_same_v<T, std::string>) {
            return CFG_TYPE_STRING;
        } else if constexpr (std::is_same_v<T, int32_t>) {
            return CFG_TYPE_INT32;
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            return CFG_TYPE_UINT32;
        } else if constexpr (std::is_same_v<T, bool>) {
            return CFG_TYPE_BOOL;
        } else {
            static_assert(std::is_same_v<T, int64_t>);
            return CFG_TYPE_INT64;
        }
    }

    std::map<std::string, Entry> m_entries;
};

} // namespace QLCOMMON
