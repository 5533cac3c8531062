#include "tray/App.h"

#include <spawn.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "platform/SpawnAttributes.h"
#include "platform/SystemLanguage.h"
#include "tray/IconMgr.h"
#include "tray/MessageDlg.h"
#include "tray/MessageDlgServices.h"
#include "tray/SessionRelauncher.h"
#include "tray/SettingHandlerGui.h"
#include "tray/StateFolder.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/LogHooks.h"
#include "win-common/log/Logger.h"
#include "win-common/login/ProcessMessageSources.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/StrRes.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/system/GetModulePath.h"
#include "win-common/text/StringUtils.h"

extern char** environ;

namespace QLAGENTGUI {

namespace {

constexpr int kRelaunched = 2;
constexpr int kWindowGone = 1;
constexpr int kBadCommandLine = 3;

// Whether the text is a whole unsigned decimal number that fits 32 signed bits,
// after leading blanks and one sign, as the C library reads one.
bool ParseLevel(const wchar_t* text, int32_t* level)
{
    errno = 0;
    wchar_t* end = nullptr;
    const unsigned long long value = std::wcstoull(text, &end, 10);
    if (end == text || errno == ERANGE || value > 0x7FFFFFFFull) {
        return false;
    }
    *level = static_cast<int32_t>(value);
    return true;
}

void WriteLogLine(QLCOMMON::LogLevel level, const std::wstring& line)
{
    QLCOMMON::Logger::WriteDebug(level, line);
}

void WriteErrorLine(const std::wstring& line)
{
    QLCOMMON::Logger::Write(QLCOMMON::LOG_ERROR, line);
}

} // namespace

App::App(std::shared_ptr<SessionRelauncher> relauncher) : m_relauncher(std::move(relauncher))
{
}

App::~App() = default;

int App::ExitStatus(int result)
{
    if (result == kWindowGone || result == kRelaunched) {
        return result;
    }
    return result == QLCOMMON::E_FAIL ? kBadCommandLine : kWindowGone;
}

int32_t App::ParseCommandLine(int argc, const wchar_t* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const wchar_t* argument = argv[i];
        if (argument == nullptr) {
            return QLCOMMON::E_FAIL;
        }
        const std::wstring name = argument;
        if (name == L"/user") {
            m_relaunch = true;
            continue;
        }
        if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == L'/') {
            return QLCOMMON::E_FAIL;
        }
        const wchar_t* value = argv[++i];
        if (name == L"/service_id") {
            m_service_id = value;
            m_program_folder = QLCOMMON::GetModulePath(false);
        } else if (name == L"/log_level" && !ParseLevel(value, &m_log_level)) {
            return QLCOMMON::E_FAIL;
        }
    }
    return QLCOMMON::S_OK;
}

int App::Run(int argc, char** argv)
{
    if (argc < 1 || argv == nullptr) {
        throw std::invalid_argument("argc < 1 || argv != nullptr");
    }
    std::vector<std::wstring> arguments;
    std::vector<const wchar_t*> pointers;
    try {
        for (int i = 0; i < argc; ++i) {
            arguments.push_back(argv[i] == nullptr ? std::wstring() : QLCOMMON::StringUtils::StringToWstring(argv[i]));
        }
    } catch (const std::exception&) {
        // An argument that is not UTF-8.
        return QLCOMMON::E_FAIL;
    }
    pointers.reserve(arguments.size());
    for (int i = 0; i < argc; ++i) {
        pointers.push_back(argv[i] == nullptr ? nullptr : arguments[static_cast<std::size_t>(i)].c_str());
    }
    if (ParseCommandLine(argc, pointers.data()) != QLCOMMON::S_OK) {
        return QLCOMMON::E_FAIL;
    }
    if (m_relaunch) {
        (m_relauncher ? m_relauncher : SessionRelauncher::System())
            ->Relaunch(QLCOMMON::GetModulePath(true), m_service_id);
        return kRelaunched;
    }
    return RunWindow(argc, argv);
}

void App::PickLanguage(SettingHandlerGui& settings)
{
    const uint32_t index =
        QLPLATFORM::SystemLanguage::Current()->GetDefaultLangId() == QLPLATFORM::SystemLanguage::LANGID_JAPANESE ? 1
                                                                                                                 : 0;
    {
        std::lock_guard guard(settings.m_lock);
        settings.m_language_index = index;
        settings.m_language_code = index == 1 ? L"ja" : L"en";
    }
    QLCOMMON::StrRes::s_uiLanguage = static_cast<uint16_t>(index);
    QLCOMMON::StrRes::Instance().languageIndex = static_cast<int32_t>(index);
}

void App::OpenLog()
{
    const std::optional<QLPLATFORM::PrivateTempFolder> folder = StateFolder::Prepare();
    if (!folder || QLCOMMON::Logger::s_instance) {
        return;
    }
    QLCOMMON::Logger::s_instance =
        std::make_unique<QLCOMMON::Logger>(QLCOMMON::StringUtils::StringToWstring(folder->Path() + "/tvcln.gui.log"),
                                           m_log_level, &QLCOMMON::SettingCommon::InstanceName);
}

int App::RunWindow(int argc, char** argv)
{
    m_settings = std::make_shared<SettingHandlerGui>();
    PickLanguage(*m_settings);
    QLCOMMON::MessageDlg::s_appKind = 2;
    MessageDlgServices::Current().diagnosticsSources = [serviceId = m_service_id] {
        return DiagnosticsSources::System(serviceId);
    };
    MessageDlgServices::Current().settings = m_settings;
    m_version.Init();
    QLCOMMON::ErrorMessage::SetSources(QLCOMMON::ProcessMessageSources());
    QLCOMMON::ErrorMessage::Merge();
    OpenLog();
    QLCOMMON::SetErrorHook(&WriteErrorLine);
    QLCOMMON::SetLogHook(&WriteLogLine);

    int result = kWindowGone;
    int32_t restart = -1;
    {
        QApplication application(argc, argv);
        // The program has no window to close: it ends when its icon window goes.
        QApplication::setQuitOnLastWindowClosed(false);
        IconMgrParts parts = IconMgrParts::System(m_service_id, m_program_folder);
        parts.settings = m_settings;
        IconMgr icon(
            m_version, m_service_id, m_program_folder, [] { QCoreApplication::exit(kWindowGone); }, std::move(parts));
        icon.OnCreate();
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&icon] { icon.OnTimer(); });
        timer.start(1000);
        QTimer::singleShot(0, [&icon] { icon.OnTimer(); });
        result = QApplication::exec();
        restart = icon.RestartFlag();
    }
    if (restart != -1) {
        RunRestartScript();
    }
    return result;
}

void App::RunRestartScript() const
{
    const std::string folder = QLCOMMON::StringUtils::WstringToString(QLCOMMON::GetModulePath(false));
    if (folder.empty()) {
        return;
    }
    const std::string script = folder + "reboot_svc_ui.sh";
    const std::string program = folder + "tv_agent_svc_ui";
    std::vector<std::string> texts{"/bin/sh", script, program};
    // The program comes back for the same service.
    if (!m_service_id.empty()) {
        texts.emplace_back("/service_id");
        texts.push_back(QLCOMMON::StringUtils::WstringToString(m_service_id));
    }
    std::vector<char*> arguments;
    arguments.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        arguments.push_back(text.data());
    }
    arguments.push_back(nullptr);
    // Its own session, so that it outlives this program and the session's end
    // of it; a failure is not ours to report.
    const QLPLATFORM::SpawnAttributes attributes(POSIX_SPAWN_SETSID);
    pid_t child = -1;
    ::posix_spawn(&child, "/bin/sh", nullptr, attributes.Get(), arguments.data(), environ);
}

} // namespace QLAGENTGUI
