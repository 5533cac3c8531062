#include "win-common/update/ClientUpdateInfo.h"

#include <climits>
#include <new>
#include <unordered_map>

#include "win-common/error/QLException.h"
#include "win-common/json/Json.h"
#include "win-common/json/JsonObject.h"
#include "win-common/log/Log.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/StrRes.h"
#include "win-common/update/DescriptionExcerpt.h"

namespace QLCOMMON {

namespace {

// The string member of an entry; false when it is absent or not a string.
bool ReadString(const JsonObject& entry, const wchar_t* name, std::wstring& value)
{
    const JsonValue* member = entry.Find(name);
    const std::wstring* text = member != nullptr ? member->AsString() : nullptr;
    if (text == nullptr) {
        return false;
    }
    value = *text;
    return true;
}

} // namespace

class ClientUpdateInfo::Impl {
public:
    int32_t Parse(const std::string& text);
    const std::vector<ClientUpdateInfoItem>& GetItems() const { return m_items; }

private:
    int32_t Refuse(const char* message, int32_t result, const std::string& text) const;
    // The entries of one application's object, appended in their order.
    int32_t ReadApplication(const std::wstring& application, const JsonValue& value, const std::string& text);
    void Append(ClientUpdateInfoItem item);

    std::vector<ClientUpdateInfoItem> m_items;
};

ClientUpdateInfo::ClientUpdateInfo() : m_impl(std::make_shared<Impl>())
{
}

ClientUpdateInfo::~ClientUpdateInfo() = default;

int32_t ClientUpdateInfo::Parse(const std::string& text)
{
    return m_impl->Parse(text);
}

const std::vector<ClientUpdateInfoItem>& ClientUpdateInfo::GetItems() const
{
    return m_impl->GetItems();
}

int32_t ClientUpdateInfo::Impl::Parse(const std::string& text)
{
    Log(LOG_DEBUG, LogRecord("Parsing the Json.").AddCaller(this));
    Json json;
    if (text.size() > static_cast<size_t>(INT_MAX) || !json.Parse(text.data(), static_cast<int>(text.size()))) {
        return Refuse("Invalid json string", kNotAnObject, text);
    }
    std::unordered_map<std::wstring, JsonValue> applications;
    json.GetKeys(&applications);
    for (const auto& [application, value] : applications) {
        if (const int32_t result = ReadApplication(application, value, text)) {
            return result;
        }
    }
    return 0;
}

int32_t ClientUpdateInfo::Impl::ReadApplication(const std::wstring& application, const JsonValue& value,
                                                const std::string& text)
{
    const std::shared_ptr<JsonObject> platforms = value.AsObject();
    if (!platforms) {
        return Refuse("Invalid json string", kNotAnObject, text);
    }
    for (const auto& [platform, entryValue] : platforms->GetMembers()) {
        const std::shared_ptr<JsonObject> entry = entryValue.AsObject();
        if (!entry) {
            return Refuse("Invalid json string", kNotAnObject, text);
        }
        ClientUpdateInfoItem item{application, platform, {}, {}, {}};
        if (!ReadString(*entry, L"uri", item.uri)) {
            return Refuse("Invalid json string \"uri\"not found.", kEntryIncomplete, text);
        }
        if (!ReadString(*entry, L"ver", item.ver)) {
            return Refuse("Invalid json string \"ver\"not found.", kEntryIncomplete, text);
        }
        ReadString(*entry, L"option", item.option);
        Append(std::move(item));
    }
    return 0;
}

void ClientUpdateInfo::Impl::Append(ClientUpdateInfoItem item)
{
    try {
        m_items.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        const wchar_t* message = GetMessageString(TEXTID_NO_MEMORY);
        throw QLException(TEXTID_NO_MEMORY, message != nullptr ? message : L"");
    }
}

int32_t ClientUpdateInfo::Impl::Refuse(const char* message, int32_t result, const std::string& text) const
{
    Log(LOG_ERROR, LogRecord(message).Add("json", DescriptionExcerpt(text)).AddCaller(this));
    return result;
}

} // namespace QLCOMMON
