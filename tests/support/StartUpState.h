#pragma once
// The process-wide state that a program's start-up prepares (the service's
// AppMgr::Init, and the fixtures that stand in for it): the message registry
// with the program's table merged in, the product code and sources of its
// error lines, the texts' language and variant, the service's role switches,
// the log, error and notice hooks and the settings store the process names.
// In a program it lasts until the process ends; a test that runs a start-up
// holds one of these, made before the start-up and gone after it, so that the
// tests after it find the process as it was (the message sources as none).

#include <cstdint>
#include <map>
#include <string>

#include "win-common/log/LogHooks.h"
#include "win-common/messages/MessageEntry.h"

namespace QLCOMMON {
class SettingCommon;
} // namespace QLCOMMON

namespace QLTEST {

class StartUpState {
public:
    StartUpState();
    ~StartUpState();
    StartUpState(const StartUpState&) = delete;
    StartUpState& operator=(const StartUpState&) = delete;

private:
    std::map<std::string, QLCOMMON::MessageEntry> m_messages;
    std::string m_productCode;
    uint16_t m_uiLanguage;
    int32_t m_languageIndex;
    int32_t m_variant;
    int32_t m_eventLogCopy;
    int32_t m_relayPacing;
    int32_t m_agentReferenceIds;
    QLCOMMON::LogHookTarget m_logHook;
    QLCOMMON::ErrorHookTarget m_errorHook;
    QLCOMMON::NotifyHookTarget m_notifyHook;
    QLCOMMON::SettingCommon* m_store;
};

} // namespace QLTEST
