// Writes a new settings file for a locally built tv_agent through the agent's own
// settings store, so that the password is stored encrypted exactly as the agent
// reads it back.
//
//   ql-dev-settings FOLDER KEY=VALUE... < password
//
// FOLDER is the folder of the agent's program copy; a key file there is used as the
// agent would use it. Each KEY is an item of the settings file (for example
// QLCoreAPIUri, Name, AutoLogin, LogLevel, CheckLocalServer). The password is the
// first line of standard input, so that it never stands on a command line; an empty
// input leaves Pass empty. The settings file must not exist yet.
// Exit status: 0 written, 1 the file could not be written, 2 bad usage.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "agent/SettingMgr.h"
#include "win-common/text/StringUtils.h"

namespace {

using QLCOMMON::CfgItem;
using QLCOMMON::SettingCommon;

// Longer input is not a password but a mistake (a file piped in by accident).
constexpr std::size_t kMaxPassword = 1024;

int Fail(int status, const std::string& text)
{
    std::cerr << "ql-dev-settings: " << text << std::endl;
    return status;
}

CfgItem* FindItem(QLAGENT::SettingMgr& settings, const std::string& key)
{
    for (CfgItem& item : settings.m_cfg_map) {
        if (item.key == key) {
            return &item;
        }
    }
    return nullptr;
}

// The first line of standard input, without echo on a terminal; nothing when the
// input is too long.
std::optional<std::string> ReadPassword()
{
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << "password: " << std::flush;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    char c = 0;
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, &c, 1)) == 1 && c != '\n' && line.size() <= kMaxPassword) {
        line += c;
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << std::endl;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (got < 0 || line.size() > kMaxPassword) {
        return std::nullopt;
    }
    return line;
}

bool WriteNewFile(const std::filesystem::path& path, const std::string& text)
{
    // Only the owner reads it: it will hold the encrypted password.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Fail(2, std::string("usage: ") + argv[0] + " FOLDER KEY=VALUE... < password");
    }
    QLAGENT::SettingMgr settings;
    const std::filesystem::path folder = argv[1];
    const std::filesystem::path file = folder / QLCOMMON::StringUtils::WstringToString(settings.m_file_name);
    settings.m_program_folder = QLCOMMON::StringUtils::StringToWstring((folder / "").string());

    // The items go in as the plain lines a person would write; the store then reads
    // them, which checks each value against its item's type.
    std::vector<std::pair<CfgItem*, std::string>> wanted;
    std::string lines;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto equals = arg.find('=');
        CfgItem* item = equals == std::string::npos ? nullptr : FindItem(settings, arg.substr(0, equals));
        if (item == nullptr) {
            return Fail(2, "not an item of the settings file: " + arg.substr(0, equals));
        }
        if (item->encrypted) {
            return Fail(2, item->key + " is a secret: it is never taken from the command line");
        }
        const std::string value = arg.substr(equals + 1);
        const std::string line = SettingCommon::FormatLine(item->key, &value, QLCOMMON::CFG_TYPE_STRING, "");
        if (line.find_first_of("\r\n") != std::string::npos) {
            return Fail(2, "the value of " + item->key + " holds a line break");
        }
        wanted.emplace_back(item, line);
        lines += line + "\r\n";
    }
    const std::optional<std::string> password = ReadPassword();
    if (!password) {
        return Fail(2, "the password is longer than " + std::to_string(kMaxPassword) + " bytes");
    }
    if (!WriteNewFile(file, lines)) {
        return Fail(1, "cannot create " + file.string() + " (it must not exist yet): " + std::strerror(errno));
    }
    try {
        settings.Load();
    } catch (const std::exception& e) {
        std::filesystem::remove(file);
        return Fail(1, e.what());
    }
    for (const auto& [item, line] : wanted) {
        if (SettingCommon::FormatLine(item->key, item->value, item->type, "") != line) {
            std::filesystem::remove(file);
            return Fail(2, "not a value of " + item->key + ": " + line);
        }
    }
    settings.SetPass(*password);
    if (!settings.Save()) {
        std::filesystem::remove(file);
        return Fail(1, "cannot write " + file.string());
    }
    std::cout << "written " << file.string() << std::endl;
    return 0;
}
