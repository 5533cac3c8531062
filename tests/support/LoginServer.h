#pragma once
// The login server's API on loopback: POST <base>/api/v1/auth/users/ql-agent/
// with the language as query, answered as scripted. Built on the scripted
// HTTP(S) server; every login request it receives is kept with its JSON body.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestCA.h"

namespace QLTEST {

class LoginServer {
public:
    // The path of the login resource, without the query.
    static constexpr char kPath[] = "/api/v1/auth/users/ql-agent/";

    struct LoginRequest {
        ScriptedHttpServer::Request http;
        // The body as sent; null when it was not JSON.
        nlohmann::json body;
    };

    // Plain HTTP.
    LoginServer();
    // HTTPS with this certificate and key.
    explicit LoginServer(const IssuedCertificate& certificate);

    // "http[s]://localhost:<port>": the QLCoreAPIUri of this server.
    std::string BaseUrl() const;

    // 200 with the token, the gateway's address and any further members.
    void Accept(const std::string& token, const std::string& gatewayUri,
                nlohmann::json more = nlohmann::json::object());
    // A refusal with the server's code and message (each left out when null).
    void Refuse(int status, const nlohmann::json& code, const nlohmann::json& message);
    // Any other answer.
    void Answer(ScriptedHttpServer::Answer answer);

    std::vector<LoginRequest> Requests() const;

private:
    ScriptedHttpServer m_http;
};

} // namespace QLTEST
