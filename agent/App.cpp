#include "agent/App.h"

#include <stdexcept>

#include "agent/ServiceMgr.h"
#include "platform/SystemLanguage.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/EventLog.h"
#include "win-common/messages/StrRes.h"
#include "win-common/pipe/PipeName.h"

namespace QLAGENT {

using QLCOMMON::E_FAIL;
using QLCOMMON::S_OK;

namespace {

void CheckArguments(int argc, const wchar_t* const* argv)
{
    if (argc < 1 || argv == nullptr) {
        throw std::invalid_argument("argc < 1 || argv != nullptr");
    }
}

} // namespace

int32_t App::ParseCommandLine(int argc, const wchar_t* const* argv)
{
    CheckArguments(argc, argv);
    const struct {
        const wchar_t* name;
        bool App::*flag;
    } switches[] = {
        {L"/install", &App::install},           {L"/remove", &App::remove},         {L"/service", &App::service},
        {L"/service_stop", &App::service_stop}, {L"/run_as_app", &App::run_as_app},
    };
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            return E_FAIL;
        }
        const std::wstring argument = argv[i];
        bool isSwitch = false;
        for (const auto& s : switches) {
            if (argument == s.name) {
                this->*s.flag = true;
                isSwitch = true;
            }
        }
        if (isSwitch) {
            continue;
        }
        if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == L'/') {
            return E_FAIL;
        }
        const std::wstring value = argv[++i];
        // The id names the unit, the pipes' sockets and the event source.
        if (argument == L"/service_id" && QLCOMMON::PipeName::IsValidServiceId(value)) {
            service_id = value;
        }
    }
    return S_OK;
}

int App::Run(int argc, const wchar_t* const* argv)
{
    CheckArguments(argc, argv);
    const int32_t parsed = ParseCommandLine(argc, argv);
    if (parsed < 0) {
        return parsed;
    }

    // Only our own texts follow the language; the process locale stays "C".
    uint16_t languageIndex = 0;
    QLCOMMON::StrRes::SelectLanguage(
        {QLPLATFORM::SystemLanguage::LANGID_ENGLISH_US, QLPLATFORM::SystemLanguage::LANGID_JAPANESE}, languageIndex);
    QLCOMMON::StrRes::s_uiLanguage = languageIndex;

    const std::shared_ptr<ServiceMgr> manager = ServiceMgr::GetInstance();
    std::wstring serviceName = L"tvclient";
    std::wstring displayName = L"telvanor Client Service";
    if (!service_id.empty()) {
        serviceName += L" " + service_id;
        displayName += L" " + service_id;
    }
    manager->SetNames(serviceName, displayName, service_id);

    if (service) {
        return manager->ServiceMain();
    }
    if (run_as_app) {
        return manager->RunAsApp();
    }
    if (install) {
        if (!manager->Install()) {
            return 1;
        }
        QLCOMMON::EventLog::Install(manager->GetDisplayName());
        return 0;
    }
    if (remove) {
        return manager->Remove() ? 0 : 1;
    }
    if (service_stop) {
        return manager->StopService() ? 0 : 1;
    }
    return 0;
}

int App::ExitStatus(int result)
{
    if (result == 0 || result == 1) {
        return result;
    }
    return result == E_FAIL ? 2 : 1;
}

} // namespace QLAGENT
