#pragma once
// The address of a server as the programs use it: host, port and whether the
// scheme is https, parsed from a URL text or a bare "host:port".

#include <string>

namespace QLCOMMON {

class UrlInfo {
public:
    UrlInfo() = default;
    // port: -1 takes the URL's own port (or the scheme's default); any other
    // value replaces it (its low 16 bits).
    UrlInfo(const std::string& url, int port);

    // Fills host, port and the https flag together; an uncrackable URL leaves
    // them as they were and logs a warning. An empty URL clears them.
    void Parse(const std::string& url, int port);

    // [scheme "://"] prefix host ":" port; an IPv6 address is written in brackets.
    std::string GetUrl(bool withScheme, const std::string& prefix) const;

    // A short TCP reachability probe: true when a connection to one of the
    // host's addresses completes within 1 second per address.
    bool CheckConnect() const;

    const std::string& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    bool IsHttps() const { return m_https; }
    void SetPort(int port) { m_port = port; }

private:
    std::string m_host;
    int m_port = 0;
    bool m_https = false;
};

} // namespace QLCOMMON
