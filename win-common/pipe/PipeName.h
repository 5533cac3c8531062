#pragma once
#include <optional>
#include <string>

namespace QLCOMMON {

// The names of the two pipes between the service and the tray program. Both
// programs add "_" and the service id, when one is set, so that several services
// on one machine each have their own pair.
class PipeName {
public:
    // The service writes its status here; the tray program reads.
    static constexpr wchar_t kStatus[] = L"tv_agent_gui_msg_from_svc";
    // The tray program writes its requests here; the service answers on the same connection.
    static constexpr wchar_t kRequest[] = L"tv_agent_gui_msg_from_ui";

    // 1 to 32 of A-Z, a-z, 0-9, "_" and "-".
    static bool IsValidServiceId(const std::wstring& serviceId);

    // The base name, with "_" and the service id when one is given; empty when the id
    // is not valid.
    static std::wstring WithServiceId(const wchar_t* base, const std::wstring& serviceId);

    // The file name of a pipe's socket in the runtime folder. None unless the name is
    // 1 to 64 of the characters a service id may have, so that no name can lead
    // out of the folder.
    static std::optional<std::string> SocketName(const std::wstring& name);
};

} // namespace QLCOMMON
