#pragma once
// One squid that asks for Basic credentials and knows a table of accounts whose
// names and passwords hold what a percent-decoding or URI-splitting layer would
// change: "%41", "%e2", a lone "%", blanks, "@", ":" in the password, UTF-8 text.
// Every channel must carry each of them to the proxy exactly as stored. Squid's
// own basic_ncsa_auth helper checks them against a password file the fixture
// writes (squid hands the helper every byte escaped, so none is lost on the way).

#include <string>
#include <vector>

#include "tests/support/HttpProxyServer.h"
#include "win-common/net/ProxyInfo.h"

namespace QLTEST {

class BasicAuthSquid {
public:
    struct Account {
        std::string label; // says what the account tests, for failure messages
        std::string user;
        std::string password;
    };

    // The accounts squid accepts.
    static const std::vector<Account>& Accounts();
    // A user name holding ":": Basic credentials cannot carry it, since the
    // proxy splits "user:password" at the first colon. Squid does not know it.
    static Account ColonInUserName();

    BasicAuthSquid();

    // The proxy record that names this squid with the account's credentials.
    QLCOMMON::ProxyInfo Proxy(const Account& account) const;
    // "127.0.0.1:<port>"
    std::string Address() const { return m_squid.Address(); }

private:
    HttpProxyServer m_squid;
};

} // namespace QLTEST
