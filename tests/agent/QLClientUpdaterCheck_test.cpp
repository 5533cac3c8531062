/*
 * Takes an update check from address to result without network or real time: which addresses are
 * fetched, how the JSON description is read, and which entry, result code, log lines and notices
 * come out. The scripted HTTP client hands the updater a body or an exception and records each
 * download, and the manual clock holds the time at kNow. A test sets the body or failure, makes
 * its recorders, calls CheckForUpdates with an item to fill and compares. The table tests mostly
 * keep one updater for all rounds, so a round also depends on the previous one having left it able
 * to run.
 */
#include "agent/QLClientUpdater.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/HookRecorder.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/ManualUpdaterClock.h"
#include "tests/support/ScriptedHttpClient.h"
#include "tests/support/UpdateResults.h"
#include "win-common/error/Exception.h"
#include "win-common/error/QLException.h"
#include "win-common/error/WinErrors.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"

namespace {

using namespace QLCOMMON;
using QLTEST::LogHookRecorder;

constexpr int64_t kNow = 1800000000;
constexpr char kUri[] = "https://updates.example/app-info/main.json";

// Puts the entry, pasted in as raw JSON, beside another application's entry for linux-x86_64 with
// version 9.9.9.9. If the updater ignored the application's name, that far newer version would
// turn up in the result.
std::string Description(const std::string& platform, const std::string& entry)
{
    return R"({"viewer": {"linux-x86_64": {"uri": "https://h/v.run", "ver": "9.9.9.9"}}, "tv-agent": {")" + platform +
           "\": " + entry + "}}";
}

class UpdateCheckTest : public testing::Test {
protected:
    UpdateCheckTest()
    {
        m_updater.SetAppName(L"tv-agent");
        m_updater.SetPlatform(L"linux-x86_64");
        m_updater.SetCurrentVersion(L"2.1.0.20010");
        m_updater.SetAutoUpdateUri(StringToWide(kUri));
        // Earlier than the clock's time, so that a check which records its start visibly changes
        // the value.
        m_updater.SetAutoUpdateLastCheck(kNow - 100);
    }

    // Widens byte by byte, which is right for ASCII text only.
    static std::wstring StringToWide(const std::string& text) { return {text.begin(), text.end()}; }

    std::shared_ptr<QLTEST::ScriptedHttpClient> m_http = std::make_shared<QLTEST::ScriptedHttpClient>();
    std::shared_ptr<QLTEST::ManualUpdaterClock> m_clock = std::make_shared<QLTEST::ManualUpdaterClock>(kNow);
    // Declared last because it is built from the client and the clock above it.
    QLClientUpdater m_updater{m_http, m_clock};
};

// S_OK says only that the check went through: an equal or older version, or no entry for this
// application or platform, gives S_OK with an empty item. A caller has to look at the item to
// learn whether there is an update.
TEST_F(UpdateCheckTest, DescriptionCasesGiveTheirResultAndEntry)
{
    // Differs from the running 2.1.0.20010 in the last part alone, so that part has to be compared
    // as well.
    const std::string newer = R"({"uri": "https://h/tv-agent-2.1.0.20011.run", "ver": "2.1.0.20011", "option": "-q"})";
    const ClientUpdateInfoItem found{L"tv-agent", L"linux-x86_64", L"https://h/tv-agent-2.1.0.20011.run",
                                     L"2.1.0.20011", L"-q"};
    const ClientUpdateInfoItem none{};
    // The size rows fill this up with blanks, which JSON allows after the object, so they differ
    // in length and not in meaning.
    const std::string padded = Description("linux-x86_64", newer);
    struct Case {
        const char* name;
        std::string body;
        int32_t result;
        ClientUpdateInfoItem item;
        const wchar_t* line;
    };
    // Versions are compared part by part from the left: 2.0.99.99999 is older than 2.1.0.20010
    // because 0 is below 1 in the second part. One malformed entry spoils the whole description,
    // even under another platform's name. A version of three parts is different: the description
    // was read and logged as checked, and the result is E_INVALIDARG. The limit is 1048576 bytes,
    // a body of exactly that size is read, and one more blank is refused with a line of its own.
    const std::vector<Case> cases = {
        {"newer revision", Description("linux-x86_64", newer), S_OK, found, L"Checked for updates."},
        {"newer without option",
         Description("linux-x86_64", R"({"uri": "https://h/a.run", "ver": "3.0.0.0"})"),
         S_OK,
         {L"tv-agent", L"linux-x86_64", L"https://h/a.run", L"3.0.0.0", L""},
         L"Checked for updates."},
        {"empty option",
         Description("linux-x86_64", R"({"uri": "https://h/a.run", "ver": "3.0.0.0", "option": ""})"),
         S_OK,
         {L"tv-agent", L"linux-x86_64", L"https://h/a.run", L"3.0.0.0", L""},
         L"Checked for updates."},
        {"equal version", Description("linux-x86_64", R"({"uri": "https://h/a.run", "ver": "2.1.0.20010"})"), S_OK,
         none, L"Checked for updates."},
        {"older version", Description("linux-x86_64", R"({"uri": "https://h/a.run", "ver": "2.0.99.99999"})"), S_OK,
         none, L"Checked for updates."},
        {"no platform", Description("desktop", newer), S_OK, none, L"Checked for updates."},
        {"no application", R"({"viewer": {"linux-x86_64": {"uri": "u", "ver": "9.0.0.0"}}})", S_OK, none,
         L"Checked for updates."},
        {"three-part version", Description("linux-x86_64", R"({"uri": "https://h/a.run", "ver": "4.1.2"})"),
         E_INVALIDARG, none, L"Checked for updates."},
        {"array body", "[" + Description("linux-x86_64", newer) + "]", E_FAIL, none, L"Invalid json string."},
        {"not json", "<html>busy</html>", E_FAIL, none, L"Invalid json string."},
        {"application not an object", R"({"tv-agent": 7})", E_FAIL, none, L"Invalid json string."},
        {"entry without ver beside a good one",
         R"({"tv-agent": {"linux-x86_64": {"uri": "https://h/a.run", "ver": "3.0.0.0"}, "zz": {"uri": "u"}}})", E_FAIL,
         none, L"Invalid json string."},
        {"zero byte ends the text", Description("linux-x86_64", newer) + std::string(1, '\0') + "trailing junk", S_OK,
         found, L"Checked for updates."},
        {"zero byte cuts the object", Description("linux-x86_64", newer).substr(0, 20) + std::string(1, '\0') + "}",
         E_FAIL, none, L"Invalid json string."},
        {"exactly the limit", padded + std::string(size_t{1024} * 1024 - padded.size(), ' '), S_OK, found,
         L"Checked for updates."},
        {"beyond the limit", padded + std::string(size_t{1024} * 1024 + 1 - padded.size(), ' '), E_FAIL, none,
         L"Update description is too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_http->SetBody(c.body, 4096);
        // Set back for each round. Otherwise the kNow left by the round before would satisfy the
        // comparison below by itself.
        m_updater.SetAutoUpdateLastCheck(kNow - 100);
        const LogHookRecorder log;
        ClientUpdateInfoItem item;
        EXPECT_EQ(m_updater.CheckForUpdates(&item), c.result);
        EXPECT_EQ(item.application, c.item.application);
        EXPECT_EQ(item.platform, c.item.platform);
        EXPECT_EQ(item.uri, c.item.uri);
        EXPECT_EQ(item.ver, c.item.ver);
        EXPECT_EQ(item.option, c.item.option);
        // The time of the check is taken at its start, whatever its outcome.
        EXPECT_EQ(m_updater.GetAutoUpdateLastCheck(), kNow);
        EXPECT_EQ(log.LinesWith({c.line}).size(), 1u);
    }
    const auto downloads = m_http->Downloads();
    // One download for each row, so neither a failing description nor the short time since the
    // last check makes the updater skip or repeat a fetch.
    ASSERT_EQ(downloads.size(), cases.size());
    EXPECT_EQ(downloads[0].url, kUri);
}

TEST_F(UpdateCheckTest, UnreadableDescriptionIsLoggedWithItsEscapedHeadAndReported)
{
    m_http->SetBody(std::string("\x01\x02{oops") + std::string(10000, 'x'));
    const LogHookRecorder log;
    const QLTEST::HookRecorder hooks;
    ClientUpdateInfoItem item;
    EXPECT_EQ(m_updater.CheckForUpdates(&item), E_FAIL);
    const auto lines = log.LinesWith(LOG_ERROR, L"Invalid json string.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"ql-client-win-903-001"), std::wstring::npos);
    EXPECT_NE(lines[0].find(L"ref_code : 185"), std::wstring::npos);
    // Control bytes are written as escapes, so the log line shows them as readable text.
    EXPECT_NE(lines[0].find(L"\\x01\\x02{oops"), std::wstring::npos);
    // The log takes the first 4096 bytes of the body, counted before escaping. The two control
    // bytes and "{oops" use 7 of them, which leaves 4089 of the x: a run of that length must be
    // there and a run of 4090 must not.
    EXPECT_EQ(lines[0].find(std::wstring(4090, L'x')), std::wstring::npos);
    EXPECT_NE(lines[0].find(std::wstring(4089, L'x')), std::wstring::npos);
    const auto notices = hooks.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, QLCOMMON::TEXTID_UPDATE_FAILED);
}

TEST_F(UpdateCheckTest, DownloadFailuresBecomeEFailWithTheirLinesAndNotices)
{
    struct Case {
        const char* name;
        // An exception_ptr lets one column carry unrelated types, here QLException, Exception and
        // std::runtime_error, and the client can throw each with its own type intact.
        std::exception_ptr failure;
        std::vector<std::wstring> lines;
        int notice; // 0: the message's own number through the error report
        // Null where the row expects no particular error line, and the lookup is then skipped.
        const wchar_t* errorLine;
    };
    const std::vector<Case> cases = {
        {"message exception",
         std::make_exception_ptr(QLException(QLCOMMON::TEXTID_SERVER_UNRESOLVED, L"Cannot resolve updates.example.")),
         {L"Download JSON thrown QLException.", L"ref_code : 144"},
         144,
         nullptr},
        {"certificate pre-check",
         std::make_exception_ptr(Exception(RC_000_002, "certificate has expired", 10)),
         {L"Failed to verify the certficate.", L"ql-client-win-901-005", L"certificate has expired"},
         43,
         nullptr},
        {"connection broken",
         std::make_exception_ptr(Exception(RC_019_016_004, "", 0)),
         {L"Failed to connect to the HTTP server.", L"ql-client-win-902-001"},
         141,
         nullptr},
        {"cannot connect",
         std::make_exception_ptr(Exception(RC_019_016_000, "", 0)),
         {L"Failed to connect to the HTTP server."},
         141,
         nullptr},
        {"server status",
         std::make_exception_ptr(Exception(RC_019_016_003, "", 503)),
         {L"Download JSON thrown exception.", L"sub code : 503"},
         -1,
         L"serverErrorCode : 503"},
        {"standard exception",
         std::make_exception_ptr(std::runtime_error("broken")),
         {L"Download JSON failed.", L"broken"},
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_http->SetFailure(c.failure);
        const LogHookRecorder log;
        const QLTEST::HookRecorder hooks;
        ClientUpdateInfoItem item;
        // Whatever the client throws stays inside CheckForUpdates and comes out as E_FAIL with an
        // empty item. The kinds differ only in what is logged and shown: both connection failures
        // lead to notice 141, the certificate failure to 43.
        EXPECT_EQ(m_updater.CheckForUpdates(&item), E_FAIL);
        EXPECT_TRUE(item.IsEmpty());
        EXPECT_EQ(log.LinesWith(c.lines).size(), 1u);
        EXPECT_TRUE(hooks.HasNotice(c.notice));
        if (c.errorLine != nullptr) {
            // The code shown may be the row's alias, once the service's table is merged.
            const auto errors = hooks.ErrorLinesWith(c.errorLine);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(L"016-003"), std::wstring::npos);
        }
    }
    // The next check downloads again: every failure cleared the running flag.
    m_http->SetBody(Description("linux-x86_64", R"({"uri": "u", "ver": "1.0.0.0"})"));
    ClientUpdateInfoItem item;
    EXPECT_EQ(m_updater.CheckForUpdates(&item), S_OK);
}

// The scheme is matched without regard to case, and plain http passes for localhost, for [::1] and
// for 127.x addresses such as 127.1.2.3. The host 127.0.0.1.example is a name that merely begins
// like a loopback address, so comparing the beginning of the text would let it through. Other
// schemes are refused even for a loopback host, and so is an empty address.
TEST_F(UpdateCheckTest, OnlyHttpsOrPlainHttpToALoopbackHostIsFetched)
{
    m_http->SetBody(Description("linux-x86_64", R"({"uri": "u", "ver": "1.0.0.0"})"));
    const struct {
        const char* uri;
        bool fetched;
    } cases[] = {
        {"https://updates.example/main.json", true},
        {"HTTPS://updates.example/main.json", true},
        {"http://127.0.0.1:8080/main.json", true},
        {"http://127.1.2.3/main.json", true},
        {"http://localhost/main.json", true},
        {"http://[::1]:8080/main.json", true},
        {"http://updates.example/main.json", false},
        {"http://127.0.0.1.example/main.json", false},
        {"http://10.0.0.1/main.json", false},
        {"ftp://127.0.0.1/main.json", false},
        {"file:///tmp/main.json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        m_updater.SetAutoUpdateUri(std::wstring(c.uri, c.uri + std::char_traits<char>::length(c.uri)));
        // The client's list grows over all rounds, so each round compares with the count before
        // it. For a refused address the count must not change, which shows that the refusal comes
        // before any request.
        const size_t before = m_http->Downloads().size();
        const LogHookRecorder log;
        const QLTEST::HookRecorder hooks;
        ClientUpdateInfoItem item;
        EXPECT_EQ(m_updater.CheckForUpdates(&item), c.fetched ? S_OK : E_FAIL);
        EXPECT_EQ(m_http->Downloads().size(), before + (c.fetched ? 1 : 0));
        if (!c.fetched) {
            EXPECT_EQ(log.LinesWith({L"Update address is neither https nor plain http to a loopback host."}).size(),
                      1u);
            // The report names the setting at fault, so that a user can tell which value to
            // correct.
            const auto errors = hooks.ErrorLinesWith(L"000-009");
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(L"setting_name : \"AutoUpdateUri\""), std::wstring::npos) << errors[0];
        }
    }
}

// A null item is E_INVALIDARG, and a missing name, platform or version is E_UNEXPECTED. Unlike a
// check that starts and then fails, these leave the time of the last check alone and write no log
// line.
TEST_F(UpdateCheckTest, ACheckThatCannotStartLeavesTheLastCheckAndFetchesNothing)
{
    m_http->SetBody(Description("linux-x86_64", R"({"uri": "u", "ver": "9.0.0.0"})"));
    EXPECT_EQ(m_updater.CheckForUpdates(nullptr), E_INVALIDARG);
    for (const wchar_t* missing : {L"app", L"platform", L"version"}) {
        // A new updater for each round, so that exactly one of the three values is empty. The last
        // check of 5 is far from the clock's kNow, and an overwrite would show.
        QLClientUpdater updater(m_http, m_clock);
        updater.SetAutoUpdateLastCheck(5);
        updater.SetAppName(std::wstring(missing) == L"app" ? L"" : L"tv-agent");
        updater.SetPlatform(std::wstring(missing) == L"platform" ? L"" : L"linux-x86_64");
        updater.SetCurrentVersion(std::wstring(missing) == L"version" ? L"" : L"1.0.0.0");
        const LogHookRecorder log;
        ClientUpdateInfoItem item;
        EXPECT_EQ(updater.CheckForUpdates(&item), E_UNEXPECTED);
        EXPECT_EQ(updater.GetAutoUpdateLastCheck(), 5);
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_TRUE(m_http->Downloads().empty());
}

// A malformed version of the running program gives E_FAIL and the same line as an unreadable
// description, whereas a malformed version in the description's entry gives E_INVALIDARG. The line
// "Invalid json string." can therefore appear although the JSON is well formed.
TEST_F(UpdateCheckTest, BadRunningVersionFailsTheCheck)
{
    m_updater.SetCurrentVersion(L"2.1");
    m_http->SetBody(Description("linux-x86_64", R"({"uri": "u", "ver": "9.0.0.0"})"));
    const LogHookRecorder log;
    ClientUpdateInfoItem item;
    EXPECT_EQ(m_updater.CheckForUpdates(&item), E_FAIL);
    EXPECT_TRUE(item.IsEmpty());
    EXPECT_EQ(log.LinesWith({L"Invalid json string."}).size(), 1u);
}

TEST_F(UpdateCheckTest, DescriptionIsFetchedThroughTheUpdatersProxy)
{
    ProxyInfo proxy;
    // With -1 as the port argument the port in the address is kept, so 3128 is expected at the
    // download.
    proxy.Parse("http://proxy.example:3128", -1);
    proxy.user = "u";
    m_updater.SetProxy(proxy);
    m_http->SetBody(Description("linux-x86_64", R"({"uri": "u", "ver": "1.0.0.0"})"));
    ClientUpdateInfoItem item;
    EXPECT_EQ(m_updater.CheckForUpdates(&item), S_OK);
    const auto downloads = m_http->Downloads();
    ASSERT_EQ(downloads.size(), 1u);
    // Host, port and user are compared at the client, which shows that the proxy reaches the
    // request whole and not just as an address.
    EXPECT_EQ(downloads[0].proxy.GetHost(), "proxy.example");
    EXPECT_EQ(downloads[0].proxy.GetPort(), 3128);
    EXPECT_EQ(downloads[0].proxy.user, "u");
}

} // namespace
