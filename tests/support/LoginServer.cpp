#include "tests/support/LoginServer.h"

namespace QLTEST {

LoginServer::LoginServer() = default;

LoginServer::LoginServer(const IssuedCertificate& certificate) : m_http(certificate.chainPem, certificate.keyPem)
{
}

std::string LoginServer::BaseUrl() const
{
    // By name: the certificate pre-check matches DNS names, not addresses.
    const std::string url = m_http.Url("");
    return url.substr(0, url.find("://") + 3) + "localhost:" + std::to_string(m_http.Port());
}

void LoginServer::Accept(const std::string& token, const std::string& gatewayUri, nlohmann::json more)
{
    more["token"] = token;
    more["gatewayUri"] = gatewayUri;
    ScriptedHttpServer::Answer answer;
    answer.body = more.dump();
    Answer(std::move(answer));
}

void LoginServer::Refuse(int status, const nlohmann::json& code, const nlohmann::json& message)
{
    nlohmann::json body = nlohmann::json::object();
    if (!code.is_null()) {
        body["code"] = code;
    }
    if (!message.is_null()) {
        body["message"] = message;
    }
    ScriptedHttpServer::Answer answer;
    answer.status = status;
    answer.body = body.dump();
    Answer(std::move(answer));
}

void LoginServer::Answer(ScriptedHttpServer::Answer answer)
{
    m_http.Script(kPath, std::move(answer));
}

std::vector<LoginServer::LoginRequest> LoginServer::Requests() const
{
    std::vector<LoginRequest> requests;
    for (ScriptedHttpServer::Request& request : m_http.Requests()) {
        nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        requests.push_back({std::move(request), body.is_discarded() ? nlohmann::json() : std::move(body)});
    }
    return requests;
}

} // namespace QLTEST
