#include "agent/ClientInstaller.h"

#include <system_error>

#include "agent/InstallerDownloadFailure.h"
#include "platform/FileLock.h"
#include "platform/InstallerFile.h"
#include "platform/InstallerLauncher.h"
#include "platform/PrivateTempFolder.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/http/IHttpClient.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogIds.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/StrRes.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"
#include "win-common/update/DetachedSignature.h"
#include "win-common/update/InstallerUri.h"
#include "win-common/update/VerifyFileSigner.h"

namespace QLCOMMON {

namespace {

// Beside the installers, and never one of their names (those do not begin with a dot).
constexpr char kLockName[] = "/.update.lock";

std::wstring Text(int id)
{
    const wchar_t* text = GetMessageString(id);
    return text != nullptr ? text : L"";
}

void LogHere(LogLevel level, LogRecord record, const void* self)
{
    Log(level, record.AddCaller(self));
}

std::string Shown(const std::vector<std::string>& argv)
{
    std::string text = "\"" + argv[0] + "\"";
    for (size_t i = 1; i < argv.size(); ++i) {
        text += " " + argv[i];
    }
    return text;
}

} // namespace

ClientInstaller::ClientInstaller(Setup setup) : m_setup(std::move(setup))
{
}

std::vector<std::string> ClientInstaller::CommandLine(const std::string& path, const std::wstring& args)
{
    std::vector<std::string> argv{path};
    const std::string text = StringUtils::WstringToString(args);
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = text.find_first_of(" \t", at);
        argv.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return argv;
}

void ClientInstaller::WriteFailed(int error) const
{
    LogRecord record("Failed to write file.");
    record.SetMessageId(LOGID_903_004).Add("err", error);
    LogHere(LOG_ERROR, record, m_setup.self);
    throw QLException(TEXTID_UPDATE_FAILED, Text(TEXTID_UPDATE_FAILED));
}

void ClientInstaller::Notify186(const std::string& path) const
{
    const QLException problem(TEXTID_PROBLEM_FOUND,
                              WinFormat::Format(Text(TEXTID_PROBLEM_FOUND), StringUtils::StringToWstring(path)));
    ErrorMessage::Notify(problem.GetText(), problem.GetId());
}

uint32_t ClientInstaller::Install(const ClientUpdateInfoItem& item,
                                  const QLAGENT::IClientUpdater::ProgressCallback& progress)
{
    LogHere(LOG_DEBUG, LogRecord("Start updating client."), m_setup.self);
    const QLPLATFORM::PrivateTempFolder folder(m_setup.tempBase);
    const std::string uri = StringUtils::WstringToString(item.uri);
    if (!InstallerUri::IsValid(uri)) {
        const std::wstring text = Text(TEXTID_UPDATE_FAILED);
        LogRecord record("Invalid URI.");
        record.SetMessageId(LOGID_903_002)
            .Add("ref_code", TEXTID_UPDATE_FAILED)
            .Add(L"msg", text)
            .Add(L"uri", item.uri);
        LogHere(LOG_DEBUG, record, m_setup.self);
        ErrorMessage::Notify(text, TEXTID_UPDATE_FAILED);
        return static_cast<uint32_t>(E_FAIL);
    }
    const std::string name = InstallerUri::LastSegment(uri);
    const std::string path = folder.Path() + "/" + name;
    LogHere(LOG_INFO, LogRecord("Start downloading installer.").Add("uri", uri).Add("temp_updater_path", path),
            m_setup.self);

    QLPLATFORM::FileLock lock;
    QLPLATFORM::InstallerFile file;
    int32_t result = S_OK;
    try {
        int error = folder.Prepare();
        if (error == 0) {
            error = lock.TryLock(folder.Path() + kLockName);
        }
        if (error == 0 && !InstallerUri::IsPlainFileName(name)) {
            error = static_cast<int>(std::errc::invalid_argument);
        }
        if (error == 0) {
            // A signature left from an earlier download never stands for this one.
            error = QLPLATFORM::PrivateTempFolder::RemoveFile(path + ".p7s");
        }
        if (error == 0) {
            error = file.Create(path);
        }
        if (error != 0) {
            WriteFailed(error);
        }
        result = DownloadInstaller(uri, file, progress);
        if (result == S_OK) {
            result = DownloadSignature(uri + ".p7s", path);
        }
    } catch (...) {
        return static_cast<uint32_t>(
            InstallerDownloadFailure::Handle(std::current_exception(), uri, m_setup.proxy, m_setup.self));
    }
    if (result != S_OK) {
        return static_cast<uint32_t>(result);
    }

    const int32_t hr =
        VerifyFileSigner(StringUtils::StringToWstring(path), m_setup.signer.data(), CfgKeys::kSignerDigestSize);
    if (hr < 0) {
        LogRecord record("Failed to verify the updater.");
        record.SetMessageId(LOGID_903_003)
            .Add("temp_updater_path", path)
            .Add("hr", LogRecord::ErrorNumber{static_cast<uint32_t>(hr)});
        LogHere(LOG_ERROR, record, m_setup.self);
        Notify186(path);
        return static_cast<uint32_t>(E_FAIL);
    }
    LogHere(LOG_INFO, LogRecord("Verified the updater.").Add("hr", LogRecord::ErrorNumber{static_cast<uint32_t>(hr)}),
            m_setup.self);
    return Launch(file, path, item);
}

int32_t ClientInstaller::DownloadInstaller(const std::string& uri, QLPLATFORM::InstallerFile& file,
                                           const QLAGENT::IClientUpdater::ProgressCallback& progress)
{
    int64_t written = 0;
    int64_t total = -1;
    const int32_t result = m_setup.http->Download(
        uri, m_setup.proxy, [&](const std::vector<unsigned char>& block, int64_t length) -> uint32_t {
            total = length;
            if (progress) {
                progress(written, total);
            }
            if (m_setup.stop != nullptr && m_setup.stop->load()) {
                return static_cast<uint32_t>(E_ABORT);
            }
            if (const int error = file.Write(block.data(), block.size())) {
                WriteFailed(error);
            }
            written += static_cast<int64_t>(block.size());
            return 0;
        });
    if (result == S_OK) {
        if (const int error = file.Sync()) {
            WriteFailed(error);
        }
    }
    LogHere(LOG_INFO,
            LogRecord("Downloaded installer.").Add("err", LogRecord::ErrorNumber{static_cast<uint32_t>(result)}),
            m_setup.self);
    if (result == S_OK && progress) {
        progress(written, total);
    }
    return result;
}

int32_t ClientInstaller::DownloadSignature(const std::string& uri, const std::string& path)
{
    std::string signature;
    bool oversize = false;
    const int32_t result =
        m_setup.http->Download(uri, m_setup.proxy, [&](const std::vector<unsigned char>& block, int64_t) -> uint32_t {
            if (m_setup.stop != nullptr && m_setup.stop->load()) {
                return static_cast<uint32_t>(E_ABORT);
            }
            if (block.size() > DetachedSignature::kMaxBytes - signature.size()) {
                oversize = true;
                return static_cast<uint32_t>(E_FAIL);
            }
            signature.append(block.begin(), block.end());
            return 0;
        });
    if (result == E_ABORT) {
        return result;
    }
    if (oversize) {
        // Left unwritten: the check then finds no signature.
        LogHere(LOG_ERROR,
                LogRecord("Signature of the installer is too large.")
                    .Add("limit", static_cast<unsigned long>(DetachedSignature::kMaxBytes))
                    .Add("uri", uri),
                m_setup.self);
        return S_OK;
    }
    QLPLATFORM::InstallerFile file;
    int error = file.Create(path + ".p7s");
    if (error == 0) {
        error = file.Write(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
    }
    if (error == 0) {
        error = file.Sync();
    }
    if (error == 0) {
        error = file.Close();
    }
    if (error != 0) {
        WriteFailed(error);
    }
    return result;
}

uint32_t ClientInstaller::Launch(QLPLATFORM::InstallerFile& file, const std::string& path,
                                 const ClientUpdateInfoItem& item)
{
    std::wstring args = m_setup.installerArgs;
    if (!item.option.empty()) {
        if (m_setup.optionAllowed) {
            args = item.option;
            LogHere(LOG_INFO, LogRecord("Installer arguments from the update description.").Add(L"option", item.option),
                    m_setup.self);
        } else {
            LogHere(LOG_WARNING,
                    LogRecord("Installer arguments of a description not fetched safely are ignored.")
                        .Add(L"option", item.option),
                    m_setup.self);
        }
    }
    const std::vector<std::string> argv = CommandLine(path, args);
    LogHere(LOG_INFO, LogRecord("Boot updater process.").Add("command", Shown(argv)), m_setup.self);
    int error = file.MakeExecutable();
    if (error == 0) {
        error = file.Close();
    }
    if (error == 0) {
        error = QLPLATFORM::InstallerLauncher::Start(argv);
    }
    if (error != 0) {
        LogRecord record("Failed to boot updater process.");
        record.SetMessageId(LOGID_903_005).Add("err", error);
        LogHere(LOG_ERROR, record, m_setup.self);
        Notify186(path);
        return static_cast<uint32_t>(error);
    }
    return 0;
}

} // namespace QLCOMMON
