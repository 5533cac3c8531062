#include "tests/support/HttpProxyServer.h"

#include "tests/support/RefusingPort.h"

#include <crypt.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace QLTEST {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAttempts = 3;
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(10);

// A port that was free a moment ago; the proxy binds it itself.
uint16_t FreeLoopbackPort()
{
    return RefusingPort().Port();
}

// The inodes of the sockets listening on 127.0.0.1 and the port, whoever holds them.
std::set<std::string> ListeningSockets(uint16_t port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (address == local && state == "0A") {
            inodes.insert("socket:[" + inode + "]");
        }
    }
    return inodes;
}

// Whether the process itself listens on the port. Anything else may have taken
// a port that was free a moment ago (another test's proxy, say), and would answer
// a plain connect all the same while our proxy fails to bind and exits.
bool ListensOn(pid_t pid, uint16_t port)
{
    const std::set<std::string> inodes = ListeningSockets(port);
    if (inodes.empty()) {
        return false;
    }
    // The process may exit meanwhile: every step reports instead of throwing.
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(entry->path(), unreadable);
        if (!unreadable && inodes.count(target.string()) != 0) {
            return true;
        }
    }
    return false;
}

bool Exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// An htpasswd line in MD5-crypt form, as squid's basic_ncsa_auth reads it.
std::string HtpasswdLine(const HttpProxyServer::Credentials& credentials)
{
    // The file is "name:hash" lines: such a name would be read as another account.
    if (credentials.user.find_first_of(":\n\r") != std::string::npos) {
        throw std::invalid_argument("a proxy account's name cannot hold a colon or a line end");
    }
    crypt_data data{};
    const char* hash = crypt_r(credentials.password.c_str(), "$1$qltest00$", &data);
    if (hash == nullptr || hash[0] != '$') {
        throw std::runtime_error("crypt_r cannot hash the proxy password");
    }
    return credentials.user + ":" + hash + "\n";
}

// Squid names its shared-memory segments after the service: one name per instance.
std::string SquidServiceName(uint16_t port)
{
    return "qltest" + std::to_string(getpid()) + "p" + std::to_string(port);
}

} // namespace

HttpProxyServer::HttpProxyServer(Kind kind, std::optional<Credentials> credentials)
    : HttpProxyServer(kind, credentials ? std::vector<Credentials>{*credentials} : std::vector<Credentials>{})
{
}

HttpProxyServer::HttpProxyServer(Kind kind, std::vector<Credentials> accounts)
    : m_kind(kind), m_accounts(std::move(accounts))
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Launch(FreeLoopbackPort())) {
            return;
        }
    }
    throw std::runtime_error("the HTTP proxy did not start; see " + (m_dir.Path() / "output.log").string());
}

HttpProxyServer::~HttpProxyServer()
{
    Stop();
}

std::string HttpProxyServer::Address() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

bool HttpProxyServer::Launch(uint16_t port)
{
    const std::string config = m_kind == Kind::Tinyproxy ? WriteTinyproxyConfig(port) : WriteSquidConfig(port);
    std::vector<std::string> args =
        m_kind == Kind::Tinyproxy ? std::vector<std::string>{"tinyproxy", "-d", "-c", config}
                                  : std::vector<std::string>{"squid", "-N", "-n", SquidServiceName(port), "-f", config};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string output = (m_dir.Path() / "output.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string program = m_kind == Kind::Tinyproxy ? "/usr/bin/tinyproxy" : "/usr/sbin/squid";
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        return false;
    }
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        if (ListensOn(m_pid, port)) {
            m_port = port;
            return true;
        }
        if (Exited(m_pid)) {
            m_pid = -1;
            return false; // the port was taken meanwhile, or the configuration failed
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
}

std::string HttpProxyServer::WriteTinyproxyConfig(uint16_t port) const
{
    const auto path = m_dir.Path() / "tinyproxy.conf";
    std::ofstream out(path);
    out << "Port " << port << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 30\n"
        << "MaxClients 50\n"
        << "Allow 127.0.0.1\n"
        << "LogLevel Info\n"
        << "LogFile \"" << (m_dir.Path() / "tinyproxy.log").string() << "\"\n"
        << "PidFile \"" << (m_dir.Path() / "tinyproxy.pid").string() << "\"\n";
    for (const Credentials& account : m_accounts) {
        out << "BasicAuth " << account.user << " " << account.password << "\n";
    }
    return path.string();
}

std::string HttpProxyServer::WriteSquidConfig(uint16_t port) const
{
    const auto& dir = m_dir.Path();
    const auto path = dir / "squid.conf";
    std::ofstream out(path);
    out << "http_port 127.0.0.1:" << port << "\n"
        << "pid_filename " << (dir / "squid.pid").string() << "\n"
        << "cache_log " << (dir / "cache.log").string() << "\n"
        << "access_log none\n"
        << "cache deny all\n"
        << "cache_mem 8 MB\n"
        << "coredump_dir " << dir.string() << "\n"
        << "pinger_enable off\n"
        << "netdb_filename none\n"
        << "shutdown_lifetime 0 seconds\n";
    if (!m_accounts.empty()) {
        const auto passwords = dir / "passwd";
        std::ofstream file(passwords);
        for (const Credentials& account : m_accounts) {
            file << HtpasswdLine(account);
        }
        file.close();
        // Squid hands the helper each name and password escaped, so any byte of
        // them reaches the password file's comparison as it was sent.
        out << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << passwords.string() << "\n"
            << "auth_param basic casesensitive on\n"
            << "acl authenticated proxy_auth REQUIRED\n"
            << "http_access allow localhost authenticated\n";
    } else {
        out << "http_access allow localhost\n";
    }
    out << "http_access deny all\n";
    out.close();
    // Started by root, squid works as its own user: that user needs the folder.
    if (geteuid() == 0) {
        if (const passwd* proxy = getpwnam("proxy")) {
            for (const auto& entry : {dir, dir / "squid.conf", dir / "passwd", dir / "output.log"}) {
                (void)!chown(entry.c_str(), proxy->pw_uid, proxy->pw_gid);
            }
        }
    }
    return path.string();
}

void HttpProxyServer::Stop()
{
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + kStopLimit;
    while (!Exited(m_pid)) {
        if (Clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
}

} // namespace QLTEST
