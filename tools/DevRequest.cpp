// Talks to a running tv_agent over its request pipe as the tray program does, so
// that the service can be driven without the tray.
//
//   ql-dev-request [--service-id ID] [--runtime-folder DIR] COMMAND
//
// COMMAND is one of
//   state                the connection state and its message
//   permission           whether this user may change the service
//   settings             every setting the service hands to a tray program
//   set KEY=VALUE...     changes settings (exchange names, as "settings" lists them)
//   connect              asks the service to log in (and retry)
//   reconnect            asks the service to log in again; no answer comes
//   disconnect           asks the service to log out
//   check                asks the service to check for updates now; no answer
//                        comes (the outcome reaches the tray programs' status pipe
//                        and the service's log)
//
// The pipe is looked for where the tray program looks: the system's service
// first, then one run by this user; --runtime-folder names the folder instead.
// Passwords are never printed, and cannot be set here (a command line is seen
// by every user): use the tray program or ql-dev-settings.
// Exit status: 0 the service answered with success, 1 it refused or did not
// answer, 2 bad usage.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/SettingHandlerService.h"
#include "platform/RuntimeFolder.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/PipeName.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SettingMessage.h"
#include "win-common/pipe/SvcUiPrtcl.h"
#include "win-common/text/StringUtils.h"

namespace {

using namespace QLCOMMON;
using namespace QLCOMMON::SVC_UI_PRTCL;
using QLAGENT::SettingHandlerService;

int Usage(const std::string& text)
{
    std::cerr << "ql-dev-request: " << text
              << "\nusage: ql-dev-request [--service-id ID] [--runtime-folder DIR] "
                 "state|permission|settings|connect|reconnect|disconnect|check|set KEY=VALUE..."
              << std::endl;
    return 2;
}

std::string Hex(int32_t result)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned int>(result));
    return text;
}

bool IsSecret(const std::string& key)
{
    return key == "Pass" || key == "HttpProxyPass";
}

std::string Shown(const std::string& key, const SettingHandler::Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        return IsSecret(key) ? (text->empty() ? "(empty)" : "(set)") : *text;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "1" : "0";
    }
    return std::visit(
        [](const auto& number) {
            if constexpr (std::is_same_v<std::decay_t<decltype(number)>, std::string>) {
                return number;
            } else {
                return std::to_string(number);
            }
        },
        value);
}

// The value of a setting's type from its text; none when it does not read as one.
std::optional<SettingHandler::Value> Parse(CfgItemType type, const std::string& text)
{
    try {
        std::size_t used = 0;
        switch (type) {
        case CFG_TYPE_STRING:
            return SettingHandler::Value(text);
        case CFG_TYPE_BOOL:
            if (text == "0" || text == "1") {
                return SettingHandler::Value(text == "1");
            }
            return std::nullopt;
        case CFG_TYPE_INT32: {
            const long long number = std::stoll(text, &used);
            if (used == text.size() && number >= INT32_MIN && number <= INT32_MAX) {
                return SettingHandler::Value(static_cast<int32_t>(number));
            }
            return std::nullopt;
        }
        case CFG_TYPE_UINT32: {
            const unsigned long long number = std::stoull(text, &used);
            if (used == text.size() && number <= UINT32_MAX && text.front() != '-') {
                return SettingHandler::Value(static_cast<uint32_t>(number));
            }
            return std::nullopt;
        }
        case CFG_TYPE_INT64: {
            const long long number = std::stoll(text, &used);
            if (used == text.size()) {
                return SettingHandler::Value(static_cast<int64_t>(number));
            }
            return std::nullopt;
        }
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::nullopt;
}

// One request and, unless it has none, its answer.
class Session {
public:
    explicit Session(const std::wstring& name) : m_pipe(std::make_shared<NamedPipe>()), m_name(name) {}

    bool Open() { return m_pipe->Open(m_name); }

    std::unique_ptr<MsgBase> Ask(MsgBase& request, bool answered = true)
    {
        if (!WriteMessage(request, m_pipe, false) || !answered) {
            return nullptr;
        }
        std::unique_ptr<MsgBase> answer;
        if (ReadMessage(m_pipe, answer) != 0) {
            return nullptr;
        }
        return answer;
    }

private:
    std::shared_ptr<NamedPipe> m_pipe;
    std::wstring m_name;
};

int Answered(const MsgBase* answer, uint32_t type)
{
    if (answer == nullptr || answer->type != type) {
        std::cout << "no answer" << std::endl;
        return 1;
    }
    std::cout << "result=" << Hex(answer->result) << std::endl;
    return answer->result == 0 ? 0 : 1;
}

int State(Session& session)
{
    QueryConnState request;
    request.result = -1;
    const std::unique_ptr<MsgBase> answer = session.Ask(request);
    const auto* state = dynamic_cast<const ConnectionState*>(answer.get());
    if (state == nullptr) {
        std::cout << "no answer" << std::endl;
        return 1;
    }
    std::cout << "state=" << state->status << " error=" << state->errorFlag << " code=" << state->refNumber
              << " text=" << StringUtils::WstringToString(state->text) << std::endl;
    return 0;
}

int Permission(Session& session)
{
    QueryPermission request;
    const std::unique_ptr<MsgBase> answer = session.Ask(request);
    const auto* permission = dynamic_cast<const ResponsePermission*>(answer.get());
    if (permission == nullptr) {
        std::cout << "no answer" << std::endl;
        return 1;
    }
    std::cout << "result=" << Hex(permission->result) << " permitted=" << permission->flags[0] << " "
              << permission->flags[1] << " " << permission->flags[2] << std::endl;
    return permission->result == 0 && permission->flags[0] ? 0 : 1;
}

int Settings(Session& session)
{
    RequestSettings request;
    const std::unique_ptr<MsgBase> answer = session.Ask(request);
    const auto* settings = dynamic_cast<const SettingMessage*>(answer.get());
    if (settings == nullptr) {
        std::cout << "no answer" << std::endl;
        return 1;
    }
    std::cout << "result=" << Hex(settings->result) << std::endl;
    for (const SettingItem& item : settings->items) {
        const std::optional<SettingHandler::Value> value =
            SettingHandler::Decode(static_cast<CfgItemType>(item.kind), item.value);
        std::cout << item.key << "=" << (value ? Shown(item.key, *value) : "(unreadable)") << std::endl;
    }
    return settings->result == 0 ? 0 : 1;
}

int Set(Session& session, const std::vector<std::string>& assignments)
{
    const SettingHandlerService exchange;
    const auto& entries = exchange.Entries();
    std::vector<SettingItem> items;
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        const std::string key = assignment.substr(0, equals);
        const auto entry = entries.find(key);
        if (equals == std::string::npos || entry == entries.end()) {
            return Usage("not a setting: " + assignment);
        }
        if (IsSecret(key)) {
            return Usage(key + " is not set on a command line");
        }
        const std::optional<SettingHandler::Value> value = Parse(entry->second.type, assignment.substr(equals + 1));
        if (!value) {
            std::string text = "not a value of " + key;
            text += ": ";
            text += assignment;
            return Usage(text);
        }
        items.push_back(SettingItem{key, entry->second.type, SettingHandler::Encode(*value)});
    }
    SettingMessage request;
    request.SetItems(0, &items);
    const std::unique_ptr<MsgBase> answer = session.Ask(request);
    return Answered(answer.get(), MSG_RESPONSE_CHG_SETTINGS);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::wstring serviceId;
    std::size_t at = 0;
    for (; at + 1 < args.size() && args[at].rfind("--", 0) == 0; at += 2) {
        if (args[at] == "--service-id") {
            serviceId = StringUtils::StringToWstring(args[at + 1]);
        } else if (args[at] == "--runtime-folder") {
            QLPLATFORM::RuntimeFolder::Pin(args[at + 1]);
        } else {
            return Usage("unknown option " + args[at]);
        }
    }
    if (at >= args.size()) {
        return Usage("no command");
    }
    const std::wstring name = PipeName::WithServiceId(PipeName::kRequest, serviceId);
    if (name.empty()) {
        return Usage("not a service id");
    }
    const std::string command = args[at];
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
    if ((command == "set") == rest.empty()) {
        return Usage(command == "set" ? "nothing to set" : "too many arguments");
    }

    Session session(name);
    if (!session.Open()) {
        std::cerr << "ql-dev-request: the service's request pipe cannot be opened" << std::endl;
        return 1;
    }
    if (command == "state") {
        return State(session);
    }
    if (command == "permission") {
        return Permission(session);
    }
    if (command == "settings") {
        return Settings(session);
    }
    if (command == "set") {
        return Set(session, rest);
    }
    if (command == "connect") {
        RequestAuthen request;
        const std::unique_ptr<MsgBase> answer = session.Ask(request);
        return Answered(answer.get(), MSG_RESPONSE_AUTHEN);
    }
    if (command == "disconnect") {
        RequestLogout request;
        const std::unique_ptr<MsgBase> answer = session.Ask(request);
        return Answered(answer.get(), MSG_RESPONSE_LOGOUT);
    }
    if (command == "check") {
        RequestCheckForUpdates request;
        session.Ask(request, false);
        std::cout << "sent" << std::endl;
        return 0;
    }
    if (command == "reconnect") {
        RequestRelogin request;
        session.Ask(request, false);
        std::cout << "sent" << std::endl;
        return 0;
    }
    return Usage("unknown command " + command);
}
