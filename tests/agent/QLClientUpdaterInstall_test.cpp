/*
 * Drives the updater's whole install path: download the installer, fetch its signature from the
 * same address plus ".p7s", verify it against the pinned signer, and start the file. Tests of the
 * normal path and of bad signatures publish files on a local server and watch a recording
 * installer script; tests of timing, failures and proxy use a scripted client instead. Results are
 * read from the returned code, log lines, notices, progress and the download folder. Recorders are
 * created just before the step they observe, so that their counts cover only that step.
 */
#include "agent/QLClientUpdater.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agent/SettingReaders.h"
#include "platform/PrivateTempFolder.h"
#include "tests/support/CodeSigner.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/HookRecorder.h"
#include "tests/support/HttpFileServer.h"
#include "tests/support/InstallerRecorder.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/ScriptedHttpClient.h"
#include "tests/support/TempDir.h"
#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/http/HttpClientWrapper.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"

namespace {

namespace fs = std::filesystem;
using namespace QLCOMMON;
using QLTEST::CodeSigner;
using QLTEST::LogHookRecorder;

// Expected to reach the installer as three separate arguments, split at the spaces.
constexpr wchar_t kDefaultArgs[] = L"/VERYSILENT /SUPPRESSMSGBOXES /NOSVCUI";
// An https address, so an entry's own option is accepted; the argument cases contrast it with a
// plain http address of another host, where the option is ignored.
constexpr wchar_t kSafeDescription[] = L"https://update.example/app-info/main.json";

// Returns its argument so that a member initializer can create the folder and keep the path in one
// step. A folder that already exists is no error.
fs::path Made(const fs::path& folder)
{
    fs::create_directories(folder);
    return folder;
}

// Owns everything an install needs. The members build on one another: the served folder, the temp
// base and the marker lie inside m_dir, which is declared first and therefore destroyed last,
// after the server and the updater that use it.
class UpdateInstallTest : public testing::Test {
protected:
    UpdateInstallTest()
    {
        m_settings.m_https_timeout = 5;
        Configure(m_updater);
    }

    // Takes the updater as a parameter because several tests build their own over a scripted
    // client and need the same arguments, address and pinned signer as m_updater.
    void Configure(QLClientUpdater& updater) const
    {
        updater.SetInstallerArgs(kDefaultArgs);
        updater.SetAutoUpdateUri(kSafeDescription);
        updater.SetUpdateSigner(m_signer.Digest());
    }

    // Puts an installer (and, when given, its signature) where the server serves it.
    void Publish(const std::string& name, const std::string& installer, const std::optional<std::string>& signature)
    {
        // The stream is a temporary, closed at the end of the statement, so the content is
        // complete on disk before the server is asked for it.
        std::ofstream(m_served / name, std::ios::binary | std::ios::trunc) << installer;
        // Table tests publish the same name again and again. Without this removal a case with no
        // signature would be served the one left by an earlier case.
        fs::remove(m_served / (name + ".p7s"));
        if (signature) {
            std::ofstream(m_served / (name + ".p7s"), std::ios::binary | std::ios::trunc) << *signature;
        }
    }

    ClientUpdateInfoItem Item(const std::string& uri, const std::wstring& option = L"") const
    {
        return {L"tv-agent", L"linux-x86_64", StringUtils::StringToWstring(uri), L"9.0.0.0", option};
    }
    ClientUpdateInfoItem ServedItem(const std::string& name, const std::wstring& option = L"") const
    {
        return Item(m_server.Url(name), option);
    }

    // Runs one update and records each progress report as a pair of current and total. The lock is
    // needed because some tests install on a second thread while the test thread polls Progress.
    // Both callbacks return 0 throughout, so a download is never stopped from here; the stop test
    // uses Stop instead.
    uint32_t Install(QLClientUpdater& updater, const ClientUpdateInfoItem& item)
    {
        return updater.UpdateClient(
            item,
            [this](int64_t current, int64_t total) {
                const std::lock_guard guard(m_lock);
                m_progress.emplace_back(current, total);
                return 0u;
            },
            [](uint32_t) { return 0u; });
    }
    uint32_t Install(const ClientUpdateInfoItem& item) { return Install(m_updater, item); }

    // Returns a copy made under the lock, so the caller can examine it while an install is still
    // adding entries.
    std::vector<std::pair<int64_t, int64_t>> Progress() const
    {
        const std::lock_guard guard(m_lock);
        return m_progress;
    }

    // Lets a table test start each case with an empty record, so front and back belong to that
    // case's download.
    void ClearProgress()
    {
        const std::lock_guard guard(m_lock);
        m_progress.clear();
    }

    // Where the updater puts a download of this name. It holds only while m_folder and the updater
    // are given the same base folder.
    fs::path Downloaded(const std::string& name) const { return fs::path(m_folder.Path()) / name; }

    QLTEST::TempDir m_dir;
    QLTEST::InstallerRecorder m_recorder{m_dir.Path() / "marker"};
    // Copied from the recorder once; signing, publishing and the later content comparison all use
    // these same bytes.
    std::string m_installer = m_recorder.Script();
    SettingCommon m_settings;
    fs::path m_served = Made(m_dir.Path() / "served");
    fs::path m_tempBase = Made(m_dir.Path() / "tmp");
    QLPLATFORM::PrivateTempFolder m_folder{m_tempBase.string()};
    QLTEST::HttpFileServer m_server{m_served};
    CodeSigner m_signer;
    QLClientUpdater m_updater{std::make_shared<HttpClientWrapper>(nullptr, &QLAGENT::ReadHttpsTimeout), nullptr,
                              m_tempBase.string()};

private:
    // Mutable so that the const Progress can take it.
    mutable std::mutex m_lock;
    std::vector<std::pair<int64_t, int64_t>> m_progress;
};

TEST_F(UpdateInstallTest, ASignedInstallerStartsOnceWithItsArgumentVector)
{
    struct Case {
        const char* name;
        std::wstring option;
        std::wstring description; // where the entry came from
        std::wstring configured;  // the updater's installer arguments
        std::vector<std::string> args;
    };
    // Each case pairs an entry's option with the address it came from and the configured
    // arguments. For " --unattended\t--keep-config  " the result is exactly two arguments: space
    // and tab both separate, and the blanks at either end add no empty ones. An option that is
    // accepted replaces the configured arguments and is not appended to them.
    const std::vector<Case> cases = {
        {"configured arguments", L"", kSafeDescription, kDefaultArgs, {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NOSVCUI"}},
        {"option replaces them",
         L" --unattended\t--keep-config  ",
         kSafeDescription,
         kDefaultArgs,
         {"--unattended", "--keep-config"}},
        {"option from a loopback description",
         L"--unattended",
         L"http://127.0.0.1:1/main.json",
         kDefaultArgs,
         {"--unattended"}},
        {"option of an unsafe description ignored",
         L"--unattended",
         L"http://update.example/main.json",
         kDefaultArgs,
         {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NOSVCUI"}},
        {"no arguments at all", L"", kSafeDescription, L"", {}},
    };
    const std::string path = Downloaded("setup.run").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker of the previous case would otherwise satisfy WaitForRun before the new
        // installer has run.
        fs::remove(m_dir.Path() / "marker");
        ClearProgress();
        m_updater.SetAutoUpdateUri(c.description);
        m_updater.SetInstallerArgs(c.configured);
        Publish("setup.run", m_installer, m_signer.Sign(m_installer));
        const LogHookRecorder log;

        ASSERT_EQ(Install(ServedItem("setup.run", c.option)), 0u);

        // The path comes first because it is the program's own name in the vector; with no
        // arguments at all the vector holds just the path.
        std::vector<std::string> expected{path};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(m_recorder.WaitForRun(), expected);
        EXPECT_EQ(QLTEST::FileContent(path), m_installer);
        struct stat facts {};
        // lstat does not follow links, so a symbolic link at this path would show up as one and
        // fail the regular file check.
        ASSERT_EQ(::lstat(path.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISREG(facts.st_mode));
        // The mask keeps the permission bits together with setuid, setgid and sticky. 0700
        // therefore means full access for the owner, none for others, and no special bit.
        EXPECT_EQ(facts.st_mode & 07777, 0700u);
        const auto size = static_cast<int64_t>(m_installer.size());
        const auto progress = Progress();
        // Both ends are checked below, from (0, size) to (size, size), which takes two entries. As
        // the last one carries the installer's size, the signature's download does not appear
        // after it.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front(), std::make_pair(int64_t{0}, size));
        EXPECT_EQ(progress.back(), std::make_pair(size, size));
        for (const wchar_t* line : {L"Start updating client.", L"Start downloading installer.",
                                    L"Downloaded installer.", L"Verified the updater."}) {
            EXPECT_EQ(log.LinesWith({line}).size(), 1u) << line;
        }
        const auto boots = log.LinesWith({L"Boot updater process.", StringUtils::StringToWstring(path)});
        EXPECT_EQ(boots.size(), 1u);
    }
}

TEST_F(UpdateInstallTest, AnInstallerWhoseSignatureDoesNotHoldIsNeverStarted)
{
    // Has a code signing certificate like the fixture's signer, but a different one, so only the
    // pin tells them apart.
    const CodeSigner stranger(CodeSigner::Usage::CodeSigning, "Someone Else");
    const CodeSigner serverOnly(CodeSigner::Usage::ServerAuthOnly);
    const std::string good = m_signer.Sign(m_installer);
    struct Case {
        const char* name;
        std::string installer;
        std::optional<std::string> signature;
        std::array<uint8_t, 32> pin;
        // False only for the missing signature: there the update fails before the verification, so
        // neither the refusal line nor its notice is expected.
        bool verified; // the check ran (and refused)
    };
    // Each case breaks one thing and leaves the rest in order. The server certificate, for
    // example, is pinned by its own digest, so its usage is what fails and not the pin. With two
    // signers the pinned one is present, yet the second is enough for refusal. The last case
    // reverses the second: the signature is good and the pin is foreign.
    const std::vector<Case> cases = {
        {"no signature", m_installer, std::nullopt, m_signer.Digest(), false},
        {"another signer", m_installer, stranger.Sign(m_installer), m_signer.Digest(), true},
        {"file changed after signing", m_installer + "echo more\n", good, m_signer.Digest(), true},
        {"signature over another file", m_installer, m_signer.Sign("#!/bin/sh\n"), m_signer.Digest(), true},
        {"two signers", m_installer, m_signer.SignTogether(stranger, m_installer), m_signer.Digest(), true},
        {"no codeSigning usage", m_installer, serverOnly.Sign(m_installer), serverOnly.Digest(), true},
        {"truncated signature", m_installer, good.substr(0, good.size() / 2), m_signer.Digest(), true},
        {"PEM signature", m_installer, CodeSigner::ToPem(good), m_signer.Digest(), true},
        {"pin of another certificate", m_installer, good, stranger.Digest(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each round because the pin stays in the updater, and some cases use a different
        // one.
        m_updater.SetUpdateSigner(c.pin);
        Publish("setup.run", c.installer, c.signature);
        const LogHookRecorder log;
        const QLTEST::HookRecorder hooks;

        EXPECT_EQ(Install(ServedItem("setup.run")), static_cast<uint32_t>(E_FAIL));

        EXPECT_FALSE(m_recorder.Ran());
        EXPECT_TRUE(log.LinesWith({L"Boot updater process."}).empty());
        EXPECT_TRUE(log.LinesWith({L"Verified the updater."}).empty());
        const auto refused = log.LinesWith({L"Failed to verify the updater.", L"ql-client-win-903-003",
                                            StringUtils::StringToWstring(Downloaded("setup.run").string())});
        // The count also rules out a second refusal line. A case that fails before the check must
        // have none, which keeps the two ways of failing apart.
        EXPECT_EQ(refused.size(), c.verified ? 1u : 0u);
        if (c.verified) {
            const auto notices = hooks.Notices();
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].first, QLCOMMON::TEXTID_PROBLEM_FOUND);
        }
    }
    // Asked again after all cases, which gives an installer started by mistake more time to leave
    // its marker.
    EXPECT_FALSE(m_recorder.Ran());
}

// Two stages turn an address down, and the expected line tells which. An address that is no usable
// http address ends as an invalid URI; one that is usable but whose last part is no plain file
// name ends at writing the file. Both give E_FAIL and a single update notice.
TEST_F(UpdateInstallTest, OnlyAPlainFileNameOfAnHttpAddressIsWritten)
{
    struct Case {
        std::string uri;
        const wchar_t* line;
    };
    const std::string base = m_server.Url("");
    // The first five have a good scheme and host but a last part with a query, an empty one, a
    // leading dot, an encoded slash, or "..". The others fail as addresses: a space inside,
    // another scheme, or nothing at all.
    const std::vector<Case> cases = {
        {base + "setup.run?x=1", L"Failed to write file."},
        {base + "dl/", L"Failed to write file."},
        {base + ".bashrc", L"Failed to write file."},
        {base + "a%2Fb", L"Failed to write file."},
        {base + "dl/..", L"Failed to write file."},
        {base + "se tup.run", L"Invalid URI."},
        {"ftp://127.0.0.1/setup.run", L"Invalid URI."},
        {"file:///bin/sh", L"Invalid URI."},
        {"", L"Invalid URI."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const LogHookRecorder log;
        const QLTEST::HookRecorder hooks;
        EXPECT_EQ(Install(Item(c.uri)), static_cast<uint32_t>(E_FAIL));
        EXPECT_EQ(log.LinesWith({c.line}).size(), 1u);
        EXPECT_TRUE(log.LinesWith({L"Downloaded installer."}).empty());
        const auto notices = hooks.Notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].first, QLCOMMON::TEXTID_UPDATE_FAILED);
    }
    // Nothing but the lock was made in the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    // A single expected name also makes the unspecified order of a directory listing irrelevant.
    EXPECT_EQ(names, std::vector<std::string>{".update.lock"});
}

TEST_F(UpdateInstallTest, LinksPlantedAtTheDownloadsNamesAreReplacedNotFollowed)
{
    // The folder has to exist before links can be planted in it; otherwise it would be made only
    // during the install.
    ASSERT_EQ(m_folder.Prepare(), 0);
    const fs::path victim = m_dir.Path() / "victim";
    // Any write that went through one of the links would change this text, so it shows whether a
    // link was followed.
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, Downloaded("setup.run"));
    fs::create_symlink(victim, Downloaded("setup.run.p7s"));
    Publish("setup.run", m_installer, m_signer.Sign(m_installer));

    ASSERT_EQ(Install(ServedItem("setup.run")), 0u);

    EXPECT_FALSE(m_recorder.WaitForRun().empty());
    EXPECT_EQ(QLTEST::FileContent(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(Downloaded("setup.run")));
    EXPECT_FALSE(fs::is_symlink(Downloaded("setup.run.p7s")));
    EXPECT_EQ(QLTEST::FileContent(Downloaded("setup.run")), m_installer);
}

// The signature is good, so the update gets past verification and fails only when the system
// refuses the file. The result is then the errno itself, here ENOEXEC, and not the general E_FAIL
// of the other failures.
TEST_F(UpdateInstallTest, AnInstallerThatCannotBeStartedGivesItsErrno)
{
    // Signed, but neither a script nor a program the system can run.
    const std::string blob = "not a program";
    Publish("setup.bin", blob, m_signer.Sign(blob));
    const LogHookRecorder log;
    EXPECT_EQ(Install(ServedItem("setup.bin")), static_cast<uint32_t>(ENOEXEC));
    EXPECT_EQ(log.LinesWith({L"Failed to boot updater process.", L"ql-client-win-903-005"}).size(), 1u);
}

TEST_F(UpdateInstallTest, StopDuringTheDownloadEndsItAndStartsNothing)
{
    auto http = std::make_shared<QLTEST::ScriptedHttpClient>();
    http->SetBody(std::string(4096, 'x'), 1024);
    // A body without end cannot finish by itself, so only Stop can bring the install to a close.
    http->SetEndless(true);
    QLClientUpdater updater(http, nullptr, m_tempBase.string());
    Configure(updater);
    const LogHookRecorder log;
    // Starts at 1, which is neither success nor E_ABORT, so a result that was never stored is
    // noticed.
    std::atomic<uint32_t> result{1};
    std::thread install([&] { result = Install(updater, Item("https://h/setup.run")); });
    // More than three reports prove that the download is under way before Stop is called. This is
    // an EXPECT on purpose of flow: leaving the test here would destroy a thread that was not
    // joined, which ends the process.
    EXPECT_TRUE(QLTEST::Eventually([&] { return Progress().size() > 3; }));
    updater.Stop();
    install.join();

    EXPECT_EQ(result.load(), static_cast<uint32_t>(E_ABORT));
    // 0x80004004 is E_ABORT. The line about the downloaded installer is thus written for a stopped
    // download too, with the code in it, and does not by itself mean success.
    EXPECT_EQ(log.LinesWith({L"Downloaded installer.", L"0x80004004"}).size(), 1u);
    EXPECT_TRUE(log.LinesWith({L"Failed to verify the updater."}).empty());
    EXPECT_TRUE(log.LinesWith({L"Boot updater process."}).empty());
    EXPECT_EQ(http->Downloads().size(), 1u) << "the signature is not fetched";
}

// Maps each kind of exception from the client to what the user and the log get. The returned code
// is E_FAIL in every case, so the lines and the notice are what distinguish them. One updater
// serves all cases, which also shows that a failure leaves it usable for the next update.
TEST_F(UpdateInstallTest, DownloadFailuresBecomeEFailWithTheirLinesAndNotices)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::vector<std::wstring> lines;
        int notice; // 0: none; -1: the error report's own
        const wchar_t* errorLine;
    };
    const std::vector<Case> cases = {
        {"message exception",
         std::make_exception_ptr(QLException(QLCOMMON::TEXTID_SERVER_UNRESOLVED, L"Cannot resolve h.")),
         {L"Download thrown exception.", L"ref_code : 144", L"Cannot resolve h."},
         144,
         nullptr},
        {"certificate pre-check",
         std::make_exception_ptr(Exception(RC_000_002, "certificate has expired", 10)),
         {L"ql-viewer-win-000-002", L"certificate has expired", L"ref_code : 433", L"https://h/setup.run"},
         43,
         nullptr},
        {"connection broken",
         std::make_exception_ptr(Exception(RC_019_016_004, "", 0)),
         {L"Failed to connect to the HTTP server.", L"ql-client-win-902-001", L"https://h/setup.run"},
         141,
         nullptr},
        {"cannot connect",
         std::make_exception_ptr(Exception(RC_019_016_000, "", 0)),
         {L"Failed to connect to the HTTP server."},
         141,
         nullptr},
        {"server status",
         std::make_exception_ptr(Exception(RC_019_016_003, "", 404)),
         {},
         -1,
         L"serverErrorCode : 404"},
        {"standard exception",
         std::make_exception_ptr(std::runtime_error("broken")),
         {L"Download of the installer failed.", L"broken"},
         0,
         nullptr},
    };
    auto http = std::make_shared<QLTEST::ScriptedHttpClient>();
    QLClientUpdater updater(http, nullptr, m_tempBase.string());
    Configure(updater);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http->SetFailure(c.failure);
        const LogHookRecorder log;
        const QLTEST::HookRecorder hooks;
        EXPECT_EQ(Install(updater, Item("https://h/setup.run")), static_cast<uint32_t>(E_FAIL));
        // A case without lines has nothing to search for, so the count is checked only when there
        // are some.
        if (!c.lines.empty()) {
            EXPECT_EQ(log.LinesWith(c.lines).size(), 1u);
        }
        EXPECT_TRUE(log.LinesWith({L"Downloaded installer."}).empty());
        EXPECT_TRUE(hooks.HasNotice(c.notice));
        if (c.errorLine != nullptr) {
            const auto errors = hooks.ErrorLinesWith(c.errorLine);
            // Stops the test unless there is exactly one line, since the next check reads the
            // first element.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(L"https://h/setup.run"), std::wstring::npos);
        }
    }
    EXPECT_FALSE(m_recorder.Ran());
}

TEST_F(UpdateInstallTest, InstallerAndSignatureAreFetchedThroughTheUpdatersProxy)
{
    auto http = std::make_shared<QLTEST::ScriptedHttpClient>();
    // The same body answers both requests, so it arrives as installer and as signature. It is no
    // valid signature, which is why the update fails, but only after both downloads were made.
    http->SetBody("not an installer");
    QLClientUpdater updater(http, nullptr, m_tempBase.string());
    Configure(updater);
    ProxyInfo proxy;
    // The port is part of the address, and GetPort is expected to give 3128 although the second
    // argument is -1.
    proxy.Parse("http://proxy.example:3128", -1);
    updater.SetProxy(proxy);
    EXPECT_EQ(Install(updater, Item("https://h/dl/setup.run")), static_cast<uint32_t>(E_FAIL));
    const auto downloads = http->Downloads();
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].url, "https://h/dl/setup.run");
    // The signature's address is the installer's with ".p7s" added, folder included.
    EXPECT_EQ(downloads[1].url, "https://h/dl/setup.run.p7s");
    for (const auto& download : downloads) {
        EXPECT_EQ(download.proxy.GetHost(), "proxy.example");
        EXPECT_EQ(download.proxy.GetPort(), 3128);
    }
}

// Both updaters share one base folder, and so one lock. While the first is held in its download,
// the second must fail at writing the file, before it sends a request of its own.
TEST_F(UpdateInstallTest, ASecondUpdateWhileOneRunsCannotWriteItsFile)
{
    auto http = std::make_shared<QLTEST::ScriptedHttpClient>();
    http->SetBody("not an installer");
    // Keeps the first download waiting until Release, so the overlap does not depend on timing.
    http->Hold();
    QLClientUpdater first(http, nullptr, m_tempBase.string());
    QLClientUpdater second(http, nullptr, m_tempBase.string());
    Configure(first);
    Configure(second);
    std::atomic<uint32_t> firstResult{1};
    std::thread install([&] { firstResult = Install(first, Item("https://h/setup.run")); });
    // Once the download has begun, the first updater already holds the folder, and the second can
    // be started.
    ASSERT_TRUE(http->WaitForDownloads(1));
    {
        const LogHookRecorder log;
        EXPECT_EQ(Install(second, Item("https://h/setup.run")), static_cast<uint32_t>(E_FAIL));
        EXPECT_EQ(log.LinesWith({L"Failed to write file.", L"ql-client-win-903-004"}).size(), 1u);
        EXPECT_EQ(log.LinesWith({L"Download thrown exception."}).size(), 1u);
    }
    // Still one: the refused update did not reach the client.
    EXPECT_EQ(http->Downloads().size(), 1u);
    // Has to come before the join, which would otherwise wait for a download that is still held.
    http->Release();
    install.join();
    // The first went on alone (its "installer" has no valid signature).
    EXPECT_EQ(firstResult.load(), static_cast<uint32_t>(E_FAIL));
    // The second download is the first updater's request for the signature; together with the
    // installer that makes two.
    EXPECT_EQ(http->Downloads().size(), 2u);
    // Once it is over, the next one may run.
    const LogHookRecorder log;
    EXPECT_EQ(Install(second, Item("https://h/setup.run")), static_cast<uint32_t>(E_FAIL));
    // Reaching the verification shows that the second updater could now write its file, so the
    // first one gave the folder back even though it had failed.
    EXPECT_EQ(log.LinesWith({L"Failed to verify the updater."}).size(), 1u);
    EXPECT_FALSE(m_recorder.Ran());
}

} // namespace
