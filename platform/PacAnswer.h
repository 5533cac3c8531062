#pragma once
// Turns what a proxy auto-configuration script's FindProxyForURL returned
// ("PROXY a:1; SOCKS b:2; DIRECT") into the list of HTTP proxies to try.

#include <string>

namespace QLPLATFORM {

class PacAnswer {
public:
    // The "host:port" texts of the PROXY and HTTP entries, in order, joined by
    // ";". DIRECT ends the list; SOCKS, HTTPS and unknown entries are skipped
    // (the programs speak plain HTTP to a proxy). Empty means a direct connection.
    static std::string ToProxyList(const std::string& answer);
};

} // namespace QLPLATFORM
