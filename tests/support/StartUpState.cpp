#include "tests/support/StartUpState.h"

#include <mutex>

#include "win-common/log/Log.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/StrRes.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/util/AgentRoleSwitches.h"

namespace QLTEST {

using QLCOMMON::AgentRoleSwitches;
using QLCOMMON::ErrorMessage;
using QLCOMMON::StrRes;

StartUpState::StartUpState()
    : m_uiLanguage(StrRes::s_uiLanguage), m_languageIndex(StrRes::Instance().languageIndex),
      m_variant(StrRes::Instance().variant), m_eventLogCopy(AgentRoleSwitches::s_eventLogCopy),
      m_relayPacing(AgentRoleSwitches::s_relayPacing), m_agentReferenceIds(AgentRoleSwitches::s_agentReferenceIds),
      m_logHook(QLCOMMON::LogHook), m_errorHook(QLCOMMON::ErrorHook), m_notifyHook(QLCOMMON::NotifyHook),
      m_store(QLCOMMON::SettingCommon::s_instance)
{
    std::lock_guard guard(QLCOMMON::g_messageLock);
    m_messages = ErrorMessage::s_messages;
    m_productCode = ErrorMessage::s_productCode;
}

StartUpState::~StartUpState()
{
    {
        std::lock_guard guard(QLCOMMON::g_messageLock);
        ErrorMessage::s_messages = std::move(m_messages);
        ErrorMessage::s_productCode = std::move(m_productCode);
    }
    ErrorMessage::SetSources({});
    StrRes::s_uiLanguage = m_uiLanguage;
    StrRes::Instance().languageIndex = m_languageIndex;
    StrRes::Instance().variant = m_variant;
    AgentRoleSwitches::s_eventLogCopy = m_eventLogCopy;
    AgentRoleSwitches::s_relayPacing = m_relayPacing;
    AgentRoleSwitches::s_agentReferenceIds = m_agentReferenceIds;
    QLCOMMON::SetLogHook(std::move(m_logHook));
    QLCOMMON::SetErrorHook(std::move(m_errorHook));
    QLCOMMON::SetNotifyHook(std::move(m_notifyHook));
    QLCOMMON::SettingCommon::s_instance = m_store;
}

} // namespace QLTEST
