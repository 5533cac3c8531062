#include "tools/DevLoginServer.h"

#include <chrono>
#include <sstream>

namespace {

// The dev gateway accepts any token; it only ever prints its length.
constexpr char kToken[] = "dev-login-token";

std::unique_ptr<QLTEST::LoginServer> NewServer(const QLTEST::IssuedCertificate* certificate)
{
    return certificate != nullptr ? std::make_unique<QLTEST::LoginServer>(*certificate)
                                  : std::make_unique<QLTEST::LoginServer>();
}

// A text member at the pointer, or empty.
std::string Text(const nlohmann::json& body, const char* pointer)
{
    const nlohmann::json::json_pointer at(pointer);
    return body.contains(at) && body[at].is_string() ? body[at].get<std::string>() : std::string();
}

} // namespace

DevLoginServer::DevLoginServer(const QLTEST::IssuedCertificate* certificate, std::string gatewayUri,
                               std::function<void(const std::string&)> say)
    : m_server(NewServer(certificate)), m_gatewayUri(std::move(gatewayUri)), m_say(std::move(say))
{
    m_server->Accept(kToken, m_gatewayUri);
    m_reporter = std::thread([this] { Report(); });
}

DevLoginServer::~DevLoginServer()
{
    m_stop = true;
    m_reporter.join();
}

bool DevLoginServer::Command(const std::string& line)
{
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "accept") {
        m_server->Accept(kToken, m_gatewayUri);
    } else if (verb == "refuse") {
        int status = 0;
        std::string code;
        std::string message;
        words >> status >> code;
        std::getline(words >> std::ws, message);
        m_server->Refuse(status, code, message);
    } else {
        return false;
    }
    m_say("login answer: " + line);
    return true;
}

void DevLoginServer::Report()
{
    size_t seen = 0;
    while (!m_stop) {
        const auto requests = m_server->Requests();
        for (; seen < requests.size(); ++seen) {
            const auto& request = requests[seen];
            const nlohmann::json& body = request.body;
            std::string line = "login " + request.http.target;
            if (body.is_object()) {
                line += " user=" + Text(body, "/authData/userName") +
                        " baseConnectionId=" + Text(body, "/baseConnectionId");
            }
            m_say(line);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}
