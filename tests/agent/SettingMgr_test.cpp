#include "agent/SettingMgr.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/support/SettingsCryptoVectors.h"
#include "tests/support/TempDir.h"
#include "win-common/log/LogHooks.h"
#include "win-common/text/StringUtils.h"

namespace {

using QLAGENT::SettingMgr;
using QLCOMMON::CfgItemType;

// The persisted items with their defaults, in registration order: the file a
// fresh start writes.
// clang-format off
const std::vector<std::pair<std::string, std::string>> kDefaultLines = {
    {"HttpUseProxy", "1"}, {"HttpUseAutoProxySetup", "0"}, {"HttpAutoConfigUri", ""},
    {"HttpUseManualProxySetup", "0"}, {"HttpProxyHost", ""}, {"HttpProxyPort", "0"},
    {"HttpUserProxyAuth", "0"}, {"HttpProxyUser", ""}, {"HttpProxyPass", ""},
    {"Name", ""}, {"Pass", ""}, {"AutoLogin", "1"},
    {"UseDisplayName", "1"}, {"DisplayName", ""}, {"GroupName", ""},
    {"EnableAutoUpdate", "0"}, {"AutoUpdateLastCheck", "0"}, {"AutoUpdateCheckInterval", "1209600"},
};
// clang-format on

// The default lines, CR LF ended, of the persisted items not named in `present`.
std::string DefaultsWithout(const std::set<std::string>& present)
{
    std::string text;
    for (const auto& [key, value] : kDefaultLines) {
        if (present.count(key) == 0) {
            text.append(key).append(" = ").append(value).append("\r\n");
        }
    }
    return text;
}

class SettingFileTest : public ::testing::Test {
protected:
    std::filesystem::path FilePath() const { return m_dir.Path() / "tvcln.cfg"; }

    std::unique_ptr<SettingMgr> NewStore() const
    {
        auto store = std::make_unique<SettingMgr>();
        store->m_program_folder = QLCOMMON::StringUtils::StringToWstring(m_dir.Path().string() + "/");
        return store;
    }

    // A store that has loaded the file, as at start-up.
    std::unique_ptr<SettingMgr> Loaded() const
    {
        auto store = NewStore();
        EXPECT_EQ(store->Load(), 2);
        return store;
    }

    void WriteFile(const std::string& text, const char* name = "tvcln.cfg") const
    {
        std::ofstream(m_dir.Path() / name, std::ios::binary | std::ios::trunc) << text;
    }

    std::string ReadFile() const
    {
        std::ifstream in(FilePath(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    QLTEST::TempDir m_dir;
};

TEST(SettingMgrTest, RegistersTheServiceKeysInOrderWithTheirFlags)
{
    const SettingMgr store;
    const std::vector<std::string> keys = {"HttpUseProxy",
                                           "HttpUseAutoProxySetup",
                                           "HttpAutoConfigUri",
                                           "HttpUseManualProxySetup",
                                           "HttpProxyHost",
                                           "HttpProxyPort",
                                           "HttpUserProxyAuth",
                                           "HttpProxyUser",
                                           "HttpProxyPass",
                                           "Name",
                                           "Pass",
                                           "AutoLogin",
                                           "UseDisplayName",
                                           "DisplayName",
                                           "GroupName",
                                           "GrpcSendBufSize",
                                           "GrpcRecvBufSize",
                                           "GrpcTimeout",
                                           "HttpsSendBufSize",
                                           "HttpsRecvBufSize",
                                           "HttpsTimeout",
                                           "LogLevel",
                                           "LogDir",
                                           "QLCoreAPIUri",
                                           "QLGatewayUri",
                                           "EnableSSLErrCancel",
                                           "AppType",
                                           "AppEdition",
                                           "EnableAsApp",
                                           "CheckLocalServer",
                                           "CheckTime",
                                           "WaitReconnectSec",
                                           "MaxReconnectCount",
                                           "DividingSize",
                                           "EnableAutoUpdate",
                                           "AutoUpdateUri",
                                           "AutoUpdateLastCheck",
                                           "AutoUpdateCheckInterval",
                                           "DelayIncreaseThreshold",
                                           "DelayDecreaseThreshold",
                                           "DelayClearThreshold",
                                           "QosRecordTime"};
    ASSERT_EQ(store.m_cfg_map.size(), keys.size());
    EXPECT_EQ(store.m_file_name, L"tvcln.cfg");
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto& item = store.m_cfg_map[i];
        const size_t number = i + 1;
        EXPECT_EQ(item.key, keys[i]);
        EXPECT_TRUE(item.loadable);
        EXPECT_FALSE(item.loaded);
        EXPECT_FALSE(item.written);
        EXPECT_EQ(item.encrypted, item.key == "Pass" || item.key == "HttpProxyPass") << item.key;
        EXPECT_EQ(item.persist, number <= 15 || number == 35 || number == 37 || number == 38) << item.key;
    }
    // Each item points at its own member of this store, typed as the member is.
    EXPECT_EQ(store.m_cfg_map[10].value, &store.m_pass);
    EXPECT_EQ(store.m_cfg_map[10].type, QLCOMMON::CFG_TYPE_STRING);
    EXPECT_EQ(store.m_cfg_map[5].type, QLCOMMON::CFG_TYPE_INT32);
    EXPECT_EQ(store.m_cfg_map[0].type, QLCOMMON::CFG_TYPE_BOOL);
    EXPECT_EQ(store.m_cfg_map[36].value, &store.m_auto_update_last_check);
    EXPECT_EQ(store.m_cfg_map[36].type, QLCOMMON::CFG_TYPE_INT64);
}

TEST(SettingMgrTest, ServiceMembersStartAtTheirDefaultsAndOneInstanceIsShared)
{
    const auto store = SettingMgr::GetInstance();
    EXPECT_EQ(store, SettingMgr::GetInstance());
    // The pointer names the shared store, unless a store made later (another
    // test's) has since come and gone and cleared it.
    EXPECT_TRUE(QLCOMMON::SettingCommon::s_instance == store.get() || QLCOMMON::SettingCommon::s_instance == nullptr);
    EXPECT_TRUE(store->GetAutoLogin());
    EXPECT_TRUE(store->GetUseDisplayName());
    EXPECT_EQ(store->GetDisplayName(), "");
    EXPECT_EQ(store->GetGroupName(), "");
    EXPECT_FALSE(store->m_enable_as_app);
    EXPECT_TRUE(store->m_check_local_server);
    EXPECT_EQ(store->m_check_time, 180);
    EXPECT_EQ(store->m_wait_reconnect_sec, 10);
    EXPECT_EQ(store->m_max_reconnect_count, 20);
}

TEST(SettingMgrTest, TextSettersRefuseLineBreaksButPasswordsTakeAnyText)
{
    SettingMgr store;
    for (const char* bad : {"a\nb", "a\r\nHttpUseProxy = 0", "a\r"}) {
        EXPECT_FALSE(store.SetName(bad));
        EXPECT_FALSE(store.SetDisplayName(bad));
        EXPECT_FALSE(store.SetHttpProxyHost(bad));
    }
    EXPECT_EQ(store.GetName(), "");
    EXPECT_TRUE(store.SetGroupName("группа"));
    EXPECT_EQ(store.GetGroupName(), "группа");
    store.SetPass("p\nq");
    EXPECT_EQ(store.GetPass(), "p\nq");
}

TEST_F(SettingFileTest, FreshStartWritesTheEighteenDefaultLines)
{
    auto store = NewStore();
    EXPECT_EQ(store->Load(), 0);
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(), DefaultsWithout({}));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "tmp.cfg"));
    struct stat status {};
    ASSERT_EQ(stat(FilePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(SettingFileTest, FilesRoundTripByteForByte)
{
    auto first = NewStore();
    first->Load();
    ASSERT_TRUE(first->Save());
    const std::string defaults = ReadFile();
    ASSERT_TRUE(Loaded()->Save());
    EXPECT_EQ(ReadFile(), defaults);

    first->SetName("user@example.com");
    first->SetPass("pässword with = and ?");
    first->SetHttpProxyPass("0123456789abcdef");
    first->SetHttpProxyPort(3128);
    first->SetDisplayName("Büro-PC");
    first->m_auto_update_last_check = 4102444800;
    ASSERT_TRUE(first->Save());
    const std::string changed = ReadFile();
    EXPECT_EQ(changed.find("pässword"), std::string::npos);
    EXPECT_NE(changed.find(std::string("HttpProxyPass = ") + QLTEST::kItem16Bytes + "\r\n"), std::string::npos);

    auto second = Loaded();
    EXPECT_EQ(second->GetName(), "user@example.com");
    EXPECT_EQ(second->GetPass(), "pässword with = and ?");
    EXPECT_EQ(second->GetHttpProxyPass(), "0123456789abcdef");
    EXPECT_EQ(second->GetHttpProxyPort(), 3128);
    EXPECT_EQ(second->GetDisplayName(), "Büro-PC");
    EXPECT_EQ(second->m_auto_update_last_check, 4102444800);
    ASSERT_TRUE(second->Save());
    EXPECT_EQ(ReadFile(), changed);
}

struct SyntaxCase {
    const char* name;
    std::string file;
    std::function<void(SettingMgr&)> check;
    std::string head;              // what the save writes for the file's own lines
    std::set<std::string> present; // persisted keys among them (not appended again)
};

void PrintTo(const SyntaxCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingFileSyntaxTest : public SettingFileTest, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(SettingFileSyntaxTest, LoadsAndRewritesTheLine)
{
    const SyntaxCase& c = GetParam();
    WriteFile(c.file);
    auto store = Loaded();
    c.check(*store);
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(), c.head + DefaultsWithout(c.present));
}

auto NameIs(const std::string& expected)
{
    return [expected](SettingMgr& s) { EXPECT_EQ(s.GetName(), expected); };
}

auto PortIs(int32_t expected)
{
    return [expected](SettingMgr& s) { EXPECT_EQ(s.GetHttpProxyPort(), expected); };
}

auto LastCheckIs(int64_t expected)
{
    return [expected](SettingMgr& s) { EXPECT_EQ(s.m_auto_update_last_check, expected); };
}

// clang-format off
const SyntaxCase kSyntaxCases[] = {
    {"HashCommentWins", "Name = a # b ; c\r\n", NameIs("a"), "Name = a # b ; c\r\n", {"Name"}},
    {"HashWinsWhereverItStands", "Name = a ; b # c\r\n", NameIs("a ; b"), "Name = a ; b # c\r\n", {"Name"}},
    {"SemicolonComment", "LogLevel=3    ;debug\r\n", [](SettingMgr& s) { EXPECT_EQ(s.m_log_level, 3); },
     "LogLevel = 3 ;debug\r\n", {}},
    {"FurtherEqualsBelongToTheValue", "Name=a=b\n", NameIs("a=b"), "Name = a=b\r\n", {"Name"}},
    {"KeyWithoutEqualsIsNoSetting", "Name   \r\n", NameIs(""), "Name   \r\n", {}},
    {"EmptyValue", "Name =\r\n", NameIs(""), "Name = \r\n", {"Name"}},
    {"BlanksAndTabsStripped", " \tName\t = \t x\ty \t ;\tc \r\n", NameIs("x\ty"), "Name = x\ty ;\tc\r\n", {"Name"}},
    {"CarriageReturnInsideALineStays", "Name = a\rb\r\n", NameIs("a\rb"), "Name = a\rb\r\n", {"Name"}},
    {"KeysAreCaseSensitive", "name = lower\r\n", NameIs(""), "name = lower\r\n", {}},
    {"ByteOrderMarkIsPartOfTheKey", "\xEF\xBB\xBFName = bom\r\n", NameIs(""), "\xEF\xBB\xBFName = bom\r\n", {}},
    {"FirstDuplicateWinsAndBothAreRewritten", "Name = first\r\nName = second\r\n", NameIs("first"),
     "Name = first\r\nName = first\r\n", {"Name"}},
    {"CommentsBlanksAndUnknownKeysKept", "# top\r\n\r\n; semi\r\nUnknownKey = 5 # x\r\n  \t\r\nno equals here\r\n",
     NameIs(""), "# top\r\n\r\n; semi\r\nUnknownKey = 5 # x\r\n  \t\r\nno equals here\r\n", {}},
    {"LineFeedsBecomeCrLfAndALastLineWithoutOne", "# a\nName = x", NameIs("x"), "# a\r\nName = x\r\n", {"Name"}},
    {"BoolOtherThanOneOrZeroIgnored", "AutoLogin = yes\r\n", [](SettingMgr& s) { EXPECT_TRUE(s.GetAutoLogin()); },
     "AutoLogin = 1\r\n", {"AutoLogin"}},
    {"BoolZero", "AutoLogin = 0\r\n", [](SettingMgr& s) { EXPECT_FALSE(s.GetAutoLogin()); }, "AutoLogin = 0\r\n",
     {"AutoLogin"}},
    {"TrailingTextAfterDigits", "HttpProxyPort = 8080abc\r\n", PortIs(8080), "HttpProxyPort = 8080\r\n",
     {"HttpProxyPort"}},
    {"NotANumber", "HttpProxyPort = abc\r\n", PortIs(0), "HttpProxyPort = 0\r\n", {"HttpProxyPort"}},
    {"Int32RangeRefusedNotWrapped", "HttpProxyPort = 4294967297\r\n", PortIs(0), "HttpProxyPort = 0\r\n",
     {"HttpProxyPort"}},
    {"Int32Minimum", "HttpProxyPort = -2147483648\r\n", PortIs(-2147483647 - 1),
     "HttpProxyPort = -2147483648\r\n", {"HttpProxyPort"}},
    {"Int64AfterTheYear2038", "AutoUpdateLastCheck = 4102444800\r\n", LastCheckIs(4102444800),
     "AutoUpdateLastCheck = 4102444800\r\n", {"AutoUpdateLastCheck"}},
    {"Int64OutOfRange", "AutoUpdateLastCheck = 9223372036854775808\r\n", LastCheckIs(0),
     "AutoUpdateLastCheck = 0\r\n", {"AutoUpdateLastCheck"}},
    {"LoadOnlyItemKeepsItsOwnValue", "LogLevel = 4\r\nAppEdition = pro\r\nGrpcTimeout = 0\r\n",
     [](SettingMgr& s) {
         EXPECT_EQ(s.m_log_level, 4);
         EXPECT_EQ(s.m_app_edition, "pro");
         EXPECT_EQ(s.m_grpc_timeout, 0);
     },
     "LogLevel = 4\r\nAppEdition = pro\r\nGrpcTimeout = 0\r\n", {}},
    {"EncryptedPasswordRead", std::string("Pass = ") + QLTEST::kItemPassword + "\r\n",
     [](SettingMgr& s) { EXPECT_EQ(s.GetPass(), "secret-password"); },
     std::string("Pass = ") + QLTEST::kItemPassword + "\r\n", {"Pass"}},
    {"PasswordNotBase64KeptInTheFile", "Pass = not*base64\r\n", [](SettingMgr& s) { EXPECT_EQ(s.GetPass(), ""); },
     "Pass = not*base64\r\n", {"Pass"}},
    {"PasswordOfAnotherKeyKeptInTheFile", std::string("Pass = ") + QLTEST::kItemOtherKey + "\r\n",
     [](SettingMgr& s) { EXPECT_EQ(s.GetPass(), ""); }, std::string("Pass = ") + QLTEST::kItemOtherKey + "\r\n",
     {"Pass"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, SettingFileSyntaxTest, ::testing::ValuesIn(kSyntaxCases),
                         [](const ::testing::TestParamInfo<SyntaxCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(SettingFileTest, ConversionFailuresAreLoggedAsWarnings)
{
    const QLTEST::LogCapture log;
    WriteFile("HttpProxyPort = abc\r\nCheckTime = 99999999999\r\nAutoLogin = yes\r\n");
    const auto store = Loaded();
    EXPECT_EQ(log.LinesWith({"WARNING", "invalid stoi argument", "QLCOMMON::SettingCommon::StoreItemToCfgMap"}).size(),
              1u);
    EXPECT_EQ(log.LinesWith({"WARNING", "stoi argument out of range"}).size(), 1u);
    EXPECT_EQ(log.LinesWith({"WARNING", "invalid bool argument"}).size(), 1u);
    EXPECT_EQ(store->m_check_time, 180);
}

TEST_F(SettingFileTest, OldFormatFileTurnsTheManualProxyOn)
{
    const struct {
        std::string file;
        bool manual;
    } cases[] = {
        {"HttpProxyHost = proxy.example\r\n", true},
        {"HttpProxyHost = proxy.example\r\nHttpUseManualProxySetup = 0\r\n", false},
        {"HttpProxyHost = proxy.example\r\nHttpUseProxy = 0\r\n", false},
        {"HttpProxyHost =\r\n", false},
    };
    for (const auto& c : cases) {
        WriteFile(c.file);
        EXPECT_EQ(Loaded()->GetHttpUseManualProxySetup(), c.manual) << c.file;
    }
}

// The legacy block of the vectors, split over lines as the old format wrote it.
std::string LegacyBlock()
{
    const std::string text = QLTEST::kLegacyBlock;
    std::string block = "CryptedDataBegin = \r\n";
    for (size_t at = 0; at < text.size(); at += 64) {
        block += "Data = " + text.substr(at, 64) + "\r\n";
    }
    return block + "CryptedDataEnd = \r\n";
}

TEST_F(SettingFileTest, LegacyBlockIsAppliedThenDropped)
{
    WriteFile("# kept\r\n" + LegacyBlock() + "AutoLogin = 0\r\n");
    auto store = Loaded();
    EXPECT_EQ(store->GetName(), "legacy-user");
    EXPECT_EQ(store->GetPass(), "old-secret"); // its line ended in CR LF
    EXPECT_EQ(store->GetHttpProxyPass(), "proxy-secret");
    EXPECT_TRUE(store->GetHttpUserProxyAuth());
    EXPECT_EQ(store->GetHttpProxyHost(), "proxy.example");
    EXPECT_EQ(store->m_log_level, 3);
    // No current-format line set it, so the old format's proxy host turns it on.
    EXPECT_TRUE(store->GetHttpUseManualProxySetup());
    EXPECT_FALSE(store->GetAutoLogin());

    ASSERT_TRUE(store->Save());
    const std::string saved = ReadFile();
    EXPECT_EQ(saved.find("Crypted"), std::string::npos);
    EXPECT_EQ(saved.find("Data ="), std::string::npos);
    EXPECT_EQ(saved.find("LogLevel"), std::string::npos);
    EXPECT_EQ(saved.rfind("# kept\r\nAutoLogin = 0\r\nHttpUseProxy = 1\r\n", 0), 0u);
    EXPECT_NE(saved.find("Name = legacy-user\r\n"), std::string::npos);
    EXPECT_NE(saved.find("HttpProxyHost = proxy.example\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("old-secret"), std::string::npos);
    EXPECT_NE(saved.find("HttpUserProxyAuth = 1\r\n"), std::string::npos);

    auto reloaded = Loaded();
    EXPECT_EQ(reloaded->GetPass(), "old-secret");
    EXPECT_EQ(reloaded->GetHttpProxyPass(), "proxy-secret");
}

TEST_F(SettingFileTest, CurrentFormatLineWinsOverTheLegacyBlockInEitherOrder)
{
    for (const bool currentFirst : {true, false}) {
        const std::string line = "Name = current\r\n";
        WriteFile(currentFirst ? line + LegacyBlock() : LegacyBlock() + line);
        EXPECT_EQ(Loaded()->GetName(), "current");
    }
}

TEST_F(SettingFileTest, LegacyBlockThatWasNotAppliedIsKept)
{
    const std::string garbage =
        "CryptedDataBegin = \r\nData = AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcY\r\nCryptedDataEnd = \r\n";
    const std::string unterminated = "CryptedDataBegin = \r\nData = " + std::string(QLTEST::kLegacyBlock) + "\r\n";
    for (const std::string& block : {garbage, unterminated}) {
        WriteFile("Name = n\r\n" + block);
        auto store = Loaded();
        EXPECT_EQ(store->GetPass(), "");
        ASSERT_TRUE(store->Save());
        EXPECT_EQ(ReadFile(), "Name = n\r\n" + block + DefaultsWithout({"Name"}));
    }
    // A key file with other legacy texts cannot open a block written with these.
    WriteFile("SettingsAesKeyText = pqhzrtwxbvnyklsd\r\nLegacyPasswordXor = 1\r\n", "tvcln.key");
    ASSERT_EQ(chmod((m_dir.Path() / "tvcln.key").c_str(), 0600), 0);
    WriteFile(LegacyBlock());
    auto store = Loaded();
    EXPECT_EQ(store->GetName(), "legacy-user"); // the block itself still opens
    EXPECT_NE(store->GetHttpProxyPass(), "proxy-secret");
}

TEST_F(SettingFileTest, KeyFileBesideTheSettingsFileSetsTheItemKey)
{
    WriteFile("SettingsAesKeyText = 0123456789ABCDEF\r\n", "tvcln.key");
    ASSERT_EQ(chmod((m_dir.Path() / "tvcln.key").c_str(), 0600), 0);
    auto store = NewStore();
    EXPECT_EQ(store->Load(), 0);
    store->SetPass("secret-password");
    ASSERT_TRUE(store->Save());
    EXPECT_NE(ReadFile().find(std::string("Pass = ") + QLTEST::kItemOtherKey + "\r\n"), std::string::npos);
    EXPECT_EQ(Loaded()->GetPass(), "secret-password");

    ASSERT_EQ(chmod((m_dir.Path() / "tvcln.key").c_str(), 0644), 0);
    EXPECT_THROW(NewStore()->Load(), std::filesystem::filesystem_error);
}

// Installs a log hook target that keeps the lines, for the life of the object.
class HookCapture {
public:
    HookCapture() : m_previous(QLCOMMON::LogHook)
    {
        QLCOMMON::SetLogHook([this](QLCOMMON::LogLevel level, const std::wstring& line) {
            m_lines.push_back(std::to_string(level) + " " + QLCOMMON::StringUtils::WstringToString(line));
        });
    }
    ~HookCapture() { QLCOMMON::SetLogHook(m_previous); }
    HookCapture(const HookCapture&) = delete;
    HookCapture& operator=(const HookCapture&) = delete;

    std::vector<std::string> m_lines;

private:
    QLCOMMON::LogHookTarget m_previous;
};

TEST_F(SettingFileTest, FailedSaveIsReportedLoggedAndLeavesTheFile)
{
    WriteFile("Name = old\r\n");
    auto store = Loaded();
    store->SetPass("never-logged");
    std::filesystem::create_directory(m_dir.Path() / "tmp.cfg");
    std::ofstream(m_dir.Path() / "tmp.cfg" / "x") << "x";

    const HookCapture hook;
    EXPECT_FALSE(store->Save());
    EXPECT_EQ(ReadFile(), "Name = old\r\n");
    ASSERT_EQ(hook.m_lines.size(), 1u);
    EXPECT_EQ(hook.m_lines[0].rfind("3 ", 0), 0u);
    EXPECT_NE(hook.m_lines[0].find("failed to save the settings file."), std::string::npos);
    EXPECT_NE(hook.m_lines[0].find("tvcln.cfg"), std::string::npos);
    EXPECT_EQ(hook.m_lines[0].find("never-logged"), std::string::npos);
}

TEST_F(SettingFileTest, ValueWithALineFeedIsNeverWritten)
{
    WriteFile("Name = old\r\n");
    auto store = Loaded();
    store->m_display_name = "pc\r\nHttpUseProxy = 0";
    EXPECT_FALSE(store->Save());
    EXPECT_EQ(ReadFile(), "Name = old\r\n");
}

TEST_F(SettingFileTest, UnreadableFileIsNeverReplacedByDefaults)
{
    // Far larger than any settings file: it is not read at all.
    const std::string big = "Pass = " + std::string(QLTEST::kItemPassword) + "\r\n# " + std::string(2 << 20, 'x');
    WriteFile(big);
    auto store = NewStore();
    EXPECT_EQ(store->Load(), 2);
    EXPECT_EQ(store->GetPass(), "");
    const HookCapture hook;
    EXPECT_FALSE(store->Save());
    EXPECT_EQ(ReadFile(), big);
    ASSERT_EQ(hook.m_lines.size(), 1u);
    EXPECT_NE(hook.m_lines[0].find("could not be read"), std::string::npos);
}

TEST_F(SettingFileTest, NothingIsWrittenWhileTheAppTypeIsUsb)
{
    WriteFile("AppType = usb\r\n");
    auto store = Loaded();
    store->SetName("changed");
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(), "AppType = usb\r\n");
}

TEST_F(SettingFileTest, ProxyAddressIsNeverWritten)
{
    auto store = NewStore();
    store->Load();
    store->SetHttpProxyAddress("resolved.proxy:8080");
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(), DefaultsWithout({}));
}

TEST_F(SettingFileTest, SaveKilledAtEachStepLeavesTheOldOrTheNewFileWhole)
{
    using Step = QLPLATFORM::FileReplacer::Step;
    for (const Step killing :
         {Step::Create, Step::Write, Step::CopyOwnerAndMode, Step::Sync, Step::Close, Step::Rename, Step::SyncFolder}) {
        SCOPED_TRACE(static_cast<int>(killing));
        WriteFile("# old file\r\nName = old\r\n");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = Loaded();
            store->SetName("new");
            store->m_replacer = QLPLATFORM::FileReplacer([killing](Step step) {
                if (step == killing) {
                    raise(SIGKILL);
                }
                return true;
            });
            store->Save();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string name = Loaded()->GetName();
        EXPECT_EQ(name, killing == Step::SyncFolder ? "new" : "old");
        EXPECT_EQ(ReadFile(), killing == Step::SyncFolder ? "# old file\r\nName = new\r\n" + DefaultsWithout({"Name"})
                                                          : "# old file\r\nName = old\r\n");
    }
}

} // namespace
