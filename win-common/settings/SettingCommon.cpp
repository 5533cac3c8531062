#include "win-common/settings/SettingCommon.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "generated/QLBuildDefaults.h"
#include "platform/FileReader.h"
#include "win-common/log/Log.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/settings/Aes128.h"
#include "win-common/settings/CfgFileLines.h"
#include "win-common/settings/CfgFormatCipher.h"
#include "win-common/system/GetModulePath.h"
#include "win-common/text/StringUtils.h"
#include "win-common/util/Base64.h"

namespace QLCOMMON {

SettingCommon* SettingCommon::s_instance = nullptr;

namespace {

// A settings file is a few hundred bytes; anything near this is not one.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr char kTempFileName[] = "tmp.cfg";

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether a text comes back unchanged from the line that FormatLine writes for
// it. Lines end at a line feed only, so a carriage return inside a value reads
// back as it was written, but a line feed would start a line of its own; "#"
// begins a comment wherever it stands; blanks and tabs at either end are
// stripped. (A ";" is kept whole by the "#" that FormatLine puts after it.)
bool ReadsBack(const std::string& text)
{
    if (text.find_first_of("\n#") != std::string::npos) {
        return false;
    }
    return text.empty() || (!IsBlank(text.front()) && !IsBlank(text.back()));
}

// FileReader's refusals of a file that is not a regular file of its own: a
// link as the last part of the path (ELOOP), or a folder, a pipe or a device
// (EINVAL). FileReplacer refuses such a target with the same values.
bool IsNotARegularFile(int error)
{
    return error == static_cast<int>(std::errc::too_many_symbolic_link_levels) ||
           error == static_cast<int>(std::errc::invalid_argument);
}

// Why the settings file at hand could not be used, for the log; `refused`
// tells a file refused for what it is, whose log line carries a reference code.
std::string FileProblem(const char* doing, int error, bool* refused)
{
    *refused = IsNotARegularFile(error);
    if (*refused) {
        return "the settings file is not a regular file (a link, a folder or a device)";
    }
    return std::string("the settings file could not be ") + doing + ": " + std::strerror(error);
}

// The reference code of a failed save's log line: "Unable to save the setting"
// for a settings file that is refused, none for any other failure.
const char* SaveCode(bool refused)
{
    return refused ? RC_000_012 : nullptr;
}

// The number conversions take what std::stoi and its kin take (leading white
// space, a sign, trailing text after the digits), but never wrap a value into
// the item's range: a number outside it is refused.
template <typename T>
T ParseNumber(const std::string& value, const char* name)
{
    const std::string invalid = std::string("invalid ") + name + " argument";
    const std::string outOfRange = std::string(name) + " argument out of range";
    try {
        if constexpr (std::is_signed_v<T>) {
            const long long number = std::stoll(value);
            if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
                throw std::out_of_range(outOfRange);
            }
            return static_cast<T>(number);
        } else {
            const auto digits = value.find_first_not_of(" \t\n\v\f\r");
            const bool negative = digits != std::string::npos && value[digits] == '-';
            const unsigned long long number = std::stoull(value);
            if ((negative && number != 0) || number > std::numeric_limits<T>::max()) {
                throw std::out_of_range(outOfRange);
            }
            return static_cast<T>(number);
        }
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(invalid);
    } catch (const std::out_of_range&) {
        throw std::out_of_range(outOfRange);
    }
}

// The lock under which the process-wide instance is set, cleared and taken
// for a read through it, and the count of such reads in progress. A read does
// not hold the lock while it waits for the store's own: a thread that holds
// the store's lock may log, and so take this one.
class InstanceReads {
public:
    // Never destroyed: the store may go at the program's exit, after this
    // file's statics.
    static InstanceReads& Get()
    {
        static InstanceReads* const reads = new InstanceReads();
        return *reads;
    }

    void Register(SettingCommon* store)
    {
        std::lock_guard guard(m_lock);
        SettingCommon::s_instance = store;
    }

    void UnregisterAndWait()
    {
        std::unique_lock guard(m_lock);
        SettingCommon::s_instance = nullptr;
        m_done.wait(guard, [this] { return m_count == 0; });
    }

    // The instance, counted as read until Leave; null (nothing counted) while there is none.
    SettingCommon* Enter()
    {
        std::lock_guard guard(m_lock);
        if (SettingCommon::s_instance != nullptr) {
            ++m_count;
        }
        return SettingCommon::s_instance;
    }

    void Leave()
    {
        std::lock_guard guard(m_lock);
        if (--m_count == 0) {
            m_done.notify_all();
        }
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_count = 0;
};

} // namespace

SettingCommon::SettingCommon()
    : m_program_folder(GetModulePath(false)), m_ql_core_api_uri(QL_DEFAULT_CORE_API_URI),
      m_auto_update_uri(QL_DEFAULT_AUTO_UPDATE_URI)
{
    InstanceReads::Get().Register(this);
}

SettingCommon::~SettingCommon()
{
    InstanceReads::Get().UnregisterAndWait();
}

std::string SettingCommon::InstanceName()
{
    InstanceReads& reads = InstanceReads::Get();
    SettingCommon* const store = reads.Enter();
    if (store == nullptr) {
        return {};
    }
    std::string name;
    try {
        name = store->GetName();
    } catch (...) {
        // A read left uncounted would keep the store's destructor waiting forever.
        reads.Leave();
        throw;
    }
    reads.Leave();
    return name;
}

std::string SettingCommon::FilePath(const std::wstring& name) const
{
    return StringUtils::WstringToString(m_program_folder + name);
}

CfgLine SettingCommon::ParseLine(const std::string& line)
{
    auto commentAt = line.find('#');
    if (commentAt == std::string::npos) {
        commentAt = line.find(';');
    }
    CfgLine parsed;
    std::string body = line;
    if (commentAt != std::string::npos) {
        parsed.comment = TrimBlanks(line.substr(commentAt));
        body = line.substr(0, commentAt);
    }
    const auto equals = body.find('=');
    if (equals != std::string::npos) {
        parsed.key = TrimBlanks(body.substr(0, equals));
        parsed.value = TrimBlanks(body.substr(equals + 1));
    }
    return parsed;
}

std::string SettingCommon::FormatLine(const std::string& key, const void* value, CfgItemType type,
                                      const std::string& comment)
{
    std::string text;
    switch (type) {
    case CFG_TYPE_STRING:
        text = *static_cast<const std::string*>(value);
        break;
    case CFG_TYPE_INT32:
        text = std::to_string(*static_cast<const int32_t*>(value));
        break;
    case CFG_TYPE_UINT32:
        text = std::to_string(*static_cast<const uint32_t*>(value));
        break;
    case CFG_TYPE_BOOL:
        text = *static_cast<const bool*>(value) ? "1" : "0";
        break;
    case CFG_TYPE_INT64:
        text = std::to_string(*static_cast<const int64_t*>(value));
        break;
    }
    std::string line = key + " = " + text;
    // A ";" in the value would begin a comment when the line is read back; a
    // comment that begins with "#" wins over it and keeps the value whole.
    if (text.find(';') != std::string::npos && (comment.empty() || comment.front() != '#')) {
        line += " #";
        line += comment;
    } else if (!comment.empty()) {
        line += ' ';
        line += comment;
    }
    return line;
}

int SettingCommon::Load()
{
    std::lock_guard guard(m_lock);
    if (!m_key_file_name.empty()) {
        const std::string keyPath = FilePath(m_key_file_name);
        std::string problem;
        if (!m_keys.Load(keyPath, &problem)) {
            throw std::filesystem::filesystem_error(problem, keyPath,
                                                    std::make_error_code(std::errc::permission_denied));
        }
    }
    const std::string path = FilePath(m_file_name);
    // Throws for any failure other than "not there". A link is there, even
    // when it leads nowhere: it is refused below, not written over as missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path))) {
        return 0;
    }
    std::string content;
    int error = 0;
    const auto read = QLPLATFORM::FileReader::Read(path, kMaxFileBytes, true, &content, &error);
    if (read == QLPLATFORM::FileReader::Result::Missing) {
        return 0; // removed since the test above
    }
    if (read == QLPLATFORM::FileReader::Result::Failed) {
        // Every setting stays at its default, and Save must not write those
        // defaults over the file that holds the real ones.
        m_load_problem = FileProblem("read", error, &m_load_refused);
        // "Unable to read the value from setting" for a file that is refused.
        Logger::WriteRecord(
            LOG_WARNING,
            LogRecord(m_load_problem).SetMessageId(m_load_refused ? RC_000_009 : nullptr).Add("path", path));
        return 2;
    }
    m_load_problem.clear();
    m_load_refused = false;
    std::istringstream in(content);
    ReadCfg(in);

    // Files of an older format had no switch of their own for the manual proxy.
    if (m_http_use_proxy && !m_http_proxy_host.empty()) {
        for (CfgItem& item : m_cfg_map) {
            if (item.key == "HttpUseManualProxySetup") {
                if (!item.loaded) {
                    m_http_use_manual_proxy_setup = true;
                }
                break;
            }
        }
    }
    return 2;
}

int SettingCommon::ReadCfg(std::istream& in)
{
    const CfgFileLines file(in);
    for (const CfgFileLines::Line& line : file.Lines()) {
        if (line.block == CfgFileLines::kNoBlock) {
            StoreItemToCfgMap(line.parsed.key, line.parsed.value, true);
        }
    }
    // The blocks come after every line of the file, so that a line of the
    // current format keeps a block from its item wherever the block stands,
    // even a line whose value does not convert: the save drops the block and
    // keeps the line, and the next load must find what this one did.
    for (const std::string& block : file.Blocks()) {
        ApplyLegacyBlock(block);
    }
    return 2;
}

void SettingCommon::ApplyLegacyBlock(const std::string& text)
{
    const std::vector<uint8_t> bytes = Base64::DecodeBytes(text);
    std::vector<uint8_t> plain;
    if (bytes.size() < CfgFormatCipher::kSaltSize ||
        !CfgFormatCipher::Decrypt(m_keys, bytes.data() + CfgFormatCipher::kSaltSize,
                                  bytes.size() - CfgFormatCipher::kSaltSize, EVP_aes_128_cbc(), bytes.data(), &plain)) {
        return;
    }
    std::string lines(plain.begin(), plain.end());
    lines.resize(std::strlen(lines.c_str()));
    std::istringstream in(lines);
    std::string textLine;
    // Lines end as the file's own do: a carriage return before the line feed
    // belongs to the line end, not to the value (a password would otherwise
    // not even decode).
    while (ReadCfgLine(in, &textLine)) {
        CfgLine line = ParseLine(textLine);
        if (line.key.empty() && line.value.empty()) {
            continue;
        }
        if (line.key == "HttpUseProxyAuth") {
            line.key = "HttpUserProxyAuth";
        }
        StoreItemToCfgMap(line.key, line.value, false);
    }
    m_applied_legacy_blocks.insert(text);
}

void SettingCommon::StoreItemToCfgMap(const std::string& key, const std::string& value, bool currentFormat)
{
    if (key.empty() && value.empty()) {
        return;
    }
    CfgItem* match = nullptr;
    for (CfgItem& item : m_cfg_map) {
        if (!item.loaded && item.loadable && item.key == key) {
            match = &item;
            break;
        }
    }
    if (match == nullptr) {
        return;
    }
    if (currentFormat) {
        match->loaded = true;
    }
    try {
        switch (match->type) {
        case CFG_TYPE_STRING:
            StoreText(*match, value, currentFormat);
            break;
        case CFG_TYPE_INT32:
            *static_cast<int32_t*>(match->value) = ParseNumber<int32_t>(value, "stoi");
            break;
        case CFG_TYPE_UINT32:
            *static_cast<uint32_t*>(match->value) = ParseNumber<uint32_t>(value, "stoul");
            break;
        case CFG_TYPE_INT64:
            *static_cast<int64_t*>(match->value) = ParseNumber<int64_t>(value, "stoll");
            break;
        case CFG_TYPE_BOOL:
            if (value != "1" && value != "0") {
                throw std::invalid_argument("invalid bool argument");
            }
            *static_cast<bool*>(match->value) = value == "1";
            break;
        }
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction("QLCOMMON::SettingCommon::StoreItemToCfgMap"));
    }
}

void SettingCommon::StoreText(CfgItem& item, const std::string& value, bool currentFormat)
{
    auto& member = *static_cast<std::string*>(item.value);
    if (!currentFormat) {
        std::string text = value;
        if (item.key == "Pass" || item.key == "HttpProxyPass") {
            text = CfgFormatCipher::DescramblePassword(m_keys, value);
        }
        // The old format's texts are in the system code page.
        member =
            StringUtils::WstringToString(StringUtils::SJisToUTF8Wstring(text.c_str(), static_cast<int>(text.size())));
        return;
    }
    if (value.empty() || !item.encrypted) {
        member = value;
        return;
    }
    std::string stored = value;
    std::replace(stored.begin(), stored.end(), '?', '=');
    const std::string ciphertext = Base64::Decode(stored);
    std::string plain;
    if (!ciphertext.empty() && Aes128::Decrypt(m_keys.m_aes_key_text, ciphertext, &plain)) {
        member = std::move(plain);
        return;
    }
    // A text that is not Base64 leaves the member as it was; one that does not
    // decrypt empties it. Either way the stored form is kept for the next
    // save, so that a password this key cannot read is not destroyed.
    if (!ciphertext.empty()) {
        member.clear();
    }
    m_undecryptable[item.key] = value;
}

bool SettingCommon::WriteItem(CfgItem& item, const std::string& comment, std::ostream& out)
{
    if (item.type == CFG_TYPE_STRING && item.encrypted) {
        const auto& plain = *static_cast<const std::string*>(item.value);
        std::string stored;
        if (plain.empty()) {
            const auto kept = m_undecryptable.find(item.key);
            if (kept != m_undecryptable.end()) {
                stored = kept->second;
            }
        } else {
            std::string ciphertext;
            if (!Aes128::Encrypt(m_keys.m_aes_key_text, plain, &ciphertext)) {
                return false;
            }
            stored = Base64::Encode(ciphertext.data(), ciphertext.size());
            std::replace(stored.begin(), stored.end(), '=', '?');
            m_undecryptable.erase(item.key);
        }
        out << FormatLine(item.key, &stored, item.type, comment) << "\r\n";
    } else {
        out << FormatLine(item.key, item.value, item.type, comment) << "\r\n";
    }
    return true;
}

bool SettingCommon::RewriteCfg(std::istream& in, std::ostream& out)
{
    const CfgFileLines file(in);
    bool ok = true;
    for (const CfgFileLines::Line& fileLine : file.Lines()) {
        if (!ok) {
            break;
        }
        const std::string& text = fileLine.text;
        if (fileLine.block != CfgFileLines::kNoBlock) {
            // A block that was applied goes; any other stays as it stands.
            if (m_applied_legacy_blocks.count(file.Blocks()[fileLine.block]) == 0) {
                out << text << "\r\n";
            }
            continue;
        }
        const CfgLine& line = fileLine.parsed;
        CfgItem* match = nullptr;
        for (CfgItem& item : m_cfg_map) {
            if (item.key == line.key) {
                match = &item;
                break;
            }
        }
        if (match == nullptr) {
            out << text << "\r\n";
        } else if (match->persist) {
            ok = WriteItem(*match, line.comment, out);
            match->written = true;
        } else {
            out << FormatLine(line.key, &line.value, CFG_TYPE_STRING, line.comment) << "\r\n";
            match->written = true;
        }
    }
    for (CfgItem& item : m_cfg_map) {
        if (ok && item.persist && !item.written) {
            ok = WriteItem(item, {}, out);
        }
    }
    for (CfgItem& item : m_cfg_map) {
        item.written = false;
    }
    return ok;
}

bool SettingCommon::FindUnstorable(std::string* key) const
{
    for (const CfgItem& item : m_cfg_map) {
        if (item.persist && item.type == CFG_TYPE_STRING && !item.encrypted &&
            !ReadsBack(*static_cast<const std::string*>(item.value))) {
            *key = item.key;
            return true;
        }
    }
    return false;
}

bool SettingCommon::Save()
{
    std::string problem;
    const char* code = nullptr;
    std::string path;
    {
        std::lock_guard guard(m_lock);
        path = FilePath(m_file_name);
        try {
            if (SaveLocked(&problem, &code)) {
                return true;
            }
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    // Logged outside the store's lock: the log hook takes the message lock,
    // which comes first in the lock order.
    Log(LOG_ERROR,
        LogRecord("failed to save the settings file.").SetMessageId(code).Add("reason", problem).Add("path", path));
    return false;
}

bool SettingCommon::SaveLocked(std::string* problem, const char** code)
{
    if (m_app_type == "usb") {
        return true;
    }
    if (!m_load_problem.empty()) {
        *problem = m_load_problem + " at start-up; it is kept as it is";
        *code = SaveCode(m_load_refused);
        return false;
    }
    std::string key;
    if (FindUnstorable(&key)) {
        *problem = "the value of " + key +
                   " would not read back from the file (a line feed, a \"#\", or blanks "
                   "at either end)";
        return false;
    }
    const std::string path = FilePath(m_file_name);
    std::string old;
    int error = 0;
    if (QLPLATFORM::FileReader::Read(path, kMaxFileBytes, true, &old, &error) ==
        QLPLATFORM::FileReader::Result::Failed) {
        bool refused = false;
        *problem = FileProblem("read", error, &refused);
        *code = SaveCode(refused);
        return false;
    }
    std::istringstream in(old);
    std::ostringstream out;
    if (!RewriteCfg(in, out)) {
        *problem = "an encrypted item could not be encrypted";
        return false;
    }
    const std::string content = out.str();
    // Every line gains a carriage return: a file near the limit may outgrow
    // what Load reads, and would then be kept from every later save.
    if (content.size() > kMaxFileBytes) {
        *problem = "the new settings file would be larger than a settings file may be";
        return false;
    }
    const std::string folder = StringUtils::WstringToString(m_program_folder);
    if (!m_replacer.Replace(folder, kTempFileName, StringUtils::WstringToString(m_file_name), content, &error)) {
        bool refused = false;
        *problem = FileProblem("replaced", error, &refused);
        *code = SaveCode(refused);
        return false;
    }
    return true;
}

bool SettingCommon::SetText(std::string& member, const std::string& value)
{
    if (HasLineBreak(value)) {
        return false;
    }
    Set(member, value);
    return true;
}

bool SettingCommon::SetSavedText(std::string& member, const std::string& value)
{
    if (!ReadsBack(value)) {
        return false;
    }
    return SetText(member, value);
}

std::string SettingCommon::GetName()
{
    return Get(m_name);
}
bool SettingCommon::SetName(const std::string& value)
{
    return SetSavedText(m_name, value);
}
std::string SettingCommon::GetPass()
{
    return Get(m_pass);
}
void SettingCommon::SetPass(const std::string& value)
{
    Set(m_pass, value);
}
bool SettingCommon::GetHttpUseProxy()
{
    return Get(m_http_use_proxy);
}
void SettingCommon::SetHttpUseProxy(bool value)
{
    Set(m_http_use_proxy, value);
}
std::string SettingCommon::GetHttpProxyHost()
{
    return Get(m_http_proxy_host);
}
bool SettingCommon::SetHttpProxyHost(const std::string& value)
{
    return SetSavedText(m_http_proxy_host, value);
}
int32_t SettingCommon::GetHttpProxyPort()
{
    return Get(m_http_proxy_port);
}
void SettingCommon::SetHttpProxyPort(int32_t value)
{
    Set(m_http_proxy_port, value);
}
bool SettingCommon::GetHttpUserProxyAuth()
{
    return Get(m_http_user_proxy_auth);
}
void SettingCommon::SetHttpUserProxyAuth(bool value)
{
    Set(m_http_user_proxy_auth, value);
}
std::string SettingCommon::GetHttpProxyUser()
{
    return Get(m_http_proxy_user);
}
bool SettingCommon::SetHttpProxyUser(const std::string& value)
{
    return SetSavedText(m_http_proxy_user, value);
}
std::string SettingCommon::GetHttpProxyPass()
{
    return Get(m_http_proxy_pass);
}
void SettingCommon::SetHttpProxyPass(const std::string& value)
{
    Set(m_http_proxy_pass, value);
}
std::string SettingCommon::GetAppVersion()
{
    return Get(m_app_version);
}
bool SettingCommon::SetAppVersion(const std::string& value)
{
    return SetText(m_app_version, value);
}
bool SettingCommon::GetEnableAutoUpdate()
{
    return Get(m_enable_auto_update);
}
void SettingCommon::SetEnableAutoUpdate(bool value)
{
    Set(m_enable_auto_update, value);
}
bool SettingCommon::GetHttpUseAutoProxySetup()
{
    return Get(m_http_use_auto_proxy_setup);
}
void SettingCommon::SetHttpUseAutoProxySetup(bool value)
{
    Set(m_http_use_auto_proxy_setup, value);
}
std::string SettingCommon::GetHttpAutoConfigUri()
{
    return Get(m_http_auto_config_uri);
}
bool SettingCommon::SetHttpAutoConfigUri(const std::string& value)
{
    return SetSavedText(m_http_auto_config_uri, value);
}
std::string SettingCommon::GetHttpProxyAddress()
{
    return Get(m_http_proxy_address);
}
bool SettingCommon::SetHttpProxyAddress(const std::string& value)
{
    return SetText(m_http_proxy_address, value);
}
bool SettingCommon::GetHttpUseManualProxySetup()
{
    return Get(m_http_use_manual_proxy_setup);
}
void SettingCommon::SetHttpUseManualProxySetup(bool value)
{
    Set(m_http_use_manual_proxy_setup, value);
}

ProxyInfo SettingCommon::GetProxyInfo()
{
    std::lock_guard guard(m_lock);
    ProxyInfo proxy;
    if (!m_http_use_proxy) {
        return proxy;
    }
    proxy.Parse(m_http_proxy_host, m_http_proxy_port == 0 ? -1 : m_http_proxy_port);
    if (m_http_user_proxy_auth) {
        proxy.user = m_http_proxy_user;
        proxy.password = m_http_proxy_pass;
    }
    return proxy;
}

} // namespace QLCOMMON
