#include "support/HttpProxyServer.h"

#include "support/RefusingPort.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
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
uint16_t FreeLoopbackPort() {
    return RefusingPort().Port();
}

bool Accepts(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// An htpasswd line in MD5-crypt form, as squid's basic_ncsa_auth reads it.
std::string HtpasswdLine(const HttpProxyServer::Credentials& credentials) {
    crypt_data data{};
    const char* hash = crypt_r(credentials.password.c_str(), "$1$qltest00$", &data);
    if (hash == nullptr || hash[0] != '$') {
        throw std::runtime_error("crypt_r cannot hash the proxy password");
    }
    return credentials.user + ":" + hash + "\n";
}

// Squid names its shared-memory segments after the service: one name per instance.
std::string SquidServiceName(uint16_t port) {
    return "qltest" + std::to_string(getpid()) + "p" + std::to_string(port);
}

} // namespace

HttpProxyServer::HttpProxyServer(Kind kind, std::optional<Credentials> credentials)
    : m_kind(kind), m_credentials(std::move(credentials)) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Launch(FreeLoopbackPort())) {
            return;
        }
    }
    throw std::runtime_error("the HTTP proxy did not start; see " + (m_dir.Path() / "output.log").string());
}

HttpProxyServer::~HttpProxyServer() {
    Stop();
}

std::string HttpProxyServer::Address() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

bool HttpProxyServer::Launch(uint16_t port) {
    const std::string config = m_kind == Kind::Tinyproxy ? WriteTinyproxyConfig(port) : WriteSquidConfig(port);
    std::vector<std::string> args = m_kind == Kind::Tinyproxy
                                        ? std::vector<std::string>{"tinyproxy", "-d", "-c", config}
                                        : std::vector<std::string>{"squid", "-N", "-n", SquidServiceName(port), "-f", config};
    std::vector<char*> argv;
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
        if (Accepts(port)) {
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

std::string HttpProxyServer::WriteTinyproxyConfig(uint16_t port) const {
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
    if (m_credentials) {
        out << "BasicAuth " << m_credentials->user << " " << m_credentials->password << "\n";
    }
    return path.string();
}

std::string HttpProxyServer::WriteSquidConfig(uint16_t port) const {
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
    if (m_credentials) {
        const auto passwords = dir / "passwd";
        std::ofstream(passwords) << HtpasswdLine(*m_credentials);
        out << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << passwords.string() << "\n"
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

void HttpProxyServer::Stop() {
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
